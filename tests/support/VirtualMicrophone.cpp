/*
 * Feeds 16-bit samples into the session's pipe-source FIFO from a thread of its own, at real-time
 * pace. play and playSilence append to m_queue under m_mutex and wake the thread. run takes one 10
 * ms slice at a time, sleeps until that slice is due and writes it, keeping m_writing set so
 * waitUntilPlayed knows when everything queued has gone out. In live mode the thread writes
 * silence while the queue is empty, and it throws away sound left unread in the FIFO when its
 * SourceRecordingWatch says nobody records.
 */
#include "support/VirtualMicrophone.h"

#include "support/SourceRecordingWatch.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorvel::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Audio is written in slices of 10 ms: small enough for an even pace, and one slice stays below
// PIPE_BUF, so each write to the FIFO is atomic and never splits a frame.
constexpr int kSlicesPerSecond = 100;

// Forwards the tool's stderr and waits up to 60 s, killing it on time-out; success means a normal
// exit with code zero.
bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

VirtualMicrophone::VirtualMicrophone() {
    m_fifoPath = qEnvironmentVariable("QUORVEL_TEST_MIC_FIFO");
    m_format.sampleRate = qEnvironmentVariableIntValue("QUORVEL_TEST_MIC_RATE");
    m_format.channelCount = qEnvironmentVariableIntValue("QUORVEL_TEST_MIC_CHANNELS");
    const QString sampleFormat = qEnvironmentVariable("QUORVEL_TEST_MIC_FORMAT");
    if (m_fifoPath.isEmpty()) {
        m_unavailableReason = QStringLiteral("not in a desktop session (QUORVEL_TEST_MIC_FIFO is not set)");
    } else if (sampleFormat != QLatin1String("s16le") || m_format.sampleRate <= 0 ||
               m_format.channelCount <= 0) {
        m_unavailableReason = QStringLiteral("unsupported microphone format %1 %2 Hz %3 channels")
                                  .arg(sampleFormat)
                                  .arg(m_format.sampleRate)
                                  .arg(m_format.channelCount);
    } else {
        m_available = true;
    }
    if (!m_available)
        return;
    // Sound left in the FIFO from an earlier run is read away first, so the first slice of this
    // run is not preceded by it.
    drainFifo();
    m_thread = std::thread([this] { run(); });
}

VirtualMicrophone::~VirtualMicrophone() {
    {
        std::lock_guard lock(m_mutex);
        // m_stop is set under the mutex so the thread cannot test it and then start waiting after
        // the notification has already gone.
        m_stop = true;
    }
    m_changed.notify_all();
    // The thread is joined before draining, so nothing is written into the FIFO after it has been
    // emptied.
    if (m_thread.joinable())
        m_thread.join();
    if (m_available)
        drainFifo();
}

void VirtualMicrophone::play(std::vector<std::int16_t> samples) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.insert(m_queue.end(), samples.begin(), samples.end());
    }
    m_changed.notify_all();
}

void VirtualMicrophone::playSilence(std::chrono::milliseconds length) {
    // Example: 250 ms at 48 000 Hz with 2 channels gives 12 000 frames and 24 000 zero samples;
    // integer division drops any partial frame.
    const auto frames = static_cast<std::size_t>(length.count()) * m_format.sampleRate / 1000;
    play(std::vector<std::int16_t>(frames * m_format.channelCount, 0));
}

bool VirtualMicrophone::waitUntilPlayed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // False on time-out; true once the queue is empty and the thread has left its last slice,
    // which it reports by clearing m_writing on its next pass.
    return m_changed.wait_for(lock, timeout, [this] { return m_queue.empty() && !m_writing; });
}

void VirtualMicrophone::setLive(bool live) {
    {
        std::lock_guard lock(m_mutex);
        m_live = live;
        // The watch is made on the first switch to live and kept afterwards; switching live off
        // does not remove it.
        if (live && m_available && !m_recordingWatch)
            m_recordingWatch = std::make_unique<SourceRecordingWatch>(m_fifoPath.toLocal8Bit());
    }
    m_changed.notify_all();
}

bool VirtualMicrophone::isRecorded() const {
    std::lock_guard lock(m_mutex);
    // False until live mode has been switched on at least once.
    return m_recordingWatch && m_recordingWatch->isRecorded();
}

void VirtualMicrophone::clearQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
    }
    m_changed.notify_all();
}

std::vector<std::int16_t> VirtualMicrophone::speech(const QString& text, int wordsPerMinute) const {
    QTemporaryDir dir;
    // Any failure, including an unset sample rate, yields an empty result.
    if (!dir.isValid() || m_format.sampleRate <= 0)
        return {};
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    if (!runTool(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), wav, text}))
        return {};
    if (!runTool(QStringLiteral("sox"),
                 {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                  QString::number(m_format.sampleRate), QStringLiteral("-c"),
                  QString::number(m_format.channelCount), QStringLiteral("-e"),
                  QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"),
                  QStringLiteral("-L"), raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // An odd trailing byte is dropped. Samples are built low byte first, matching sox's -L output,
    // so the result does not depend on the host's byte order.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
        const auto hi = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

void VirtualMicrophone::drainFifo() const {
    // A non-blocking read-only open of a FIFO succeeds without a writer; the loop ends when read
    // returns zero or fails because nothing is waiting.
    const int fd = ::open(m_fifoPath.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    char scratch[65536];
    while (::read(fd, scratch, sizeof scratch) > 0) {
    }
    ::close(fd);
}

void VirtualMicrophone::run() {
    // When the daemon closes the FIFO (its source was unloaded), a write fails with EPIPE instead
    // of killing the test process with SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    // Example: at 48 000 Hz with 2 channels a slice is 480 frames, 960 samples or 1920 bytes, and
    // lasts 10 ms.
    const std::size_t sliceSamples =
        static_cast<std::size_t>(m_format.sampleRate / kSlicesPerSecond) * m_format.channelCount;
    const auto sliceLength = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(double(sliceSamples / m_format.channelCount) / m_format.sampleRate));
    const QByteArray path = m_fifoPath.toLocal8Bit();
    int fd = -1;
    int dropFd = -1; // live mode reads unread sound back out through it
    SteadyClock::time_point due{};
    std::vector<std::int16_t> slice;

    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Idle and not live: the thread reports that it is not writing, then sleeps until it is
        // stopped, switched to live or given sound.
        if (m_queue.empty() && !m_live) {
            m_writing = false;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stop || m_live || !m_queue.empty(); });
            continue;
        }
        const bool live = m_live;
        // State is read under the lock, which is then released for sleeping and writing, so play
        // and clearQueue never wait on the FIFO.
        const bool recorded = m_recordingWatch && m_recordingWatch->isRecorded();
        if (m_queue.empty()) {
            // A live microphone in a quiet room.
            m_writing = false;
            m_changed.notify_all();
            slice.assign(sliceSamples, 0);
        } else {
            m_writing = true;
            const std::size_t count = std::min(sliceSamples, m_queue.size());
            slice.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        }
        lock.unlock();

        // Real-time pace: each slice goes out once its start time has come. After a stall (nobody
        // recording, so the FIFO was full) the pace restarts from now instead of bursting the
        // backlog out.
        const auto now = SteadyClock::now();
        // Example with 10 ms slices: a due time 100 ms behind is older than now minus 50 ms, so
        // the pace restarts; a lag of 30 ms is instead caught up by writing three slices without
        // sleeping.
        if (due < now - 5 * sliceLength)
            due = now;
        std::this_thread::sleep_until(due);

        if (live && !recorded) {
            // A slice still unread after a slice's time has nobody recording it: drop it. While
            // the server records, what it has not read yet is only late (a loaded machine, or a
            // burst of slices after this thread itself was late), and all of it is kept.
            if (dropFd < 0)
                dropFd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int unread = 0;
            // FIONREAD gives the bytes still waiting in the FIFO. Only a backlog of at least one
            // whole slice is taken as nobody recording and read away.
            if (dropFd >= 0 && ::ioctl(dropFd, FIONREAD, &unread) == 0 &&
                unread >= int(sliceSamples * sizeof(std::int16_t))) {
                char scratch[65536];
                while (::read(dropFd, scratch, sizeof scratch) > 0) {
                }
            }
        } else if (!live && dropFd >= 0) {
            ::close(dropFd);
            dropFd = -1;
        }

        const auto* bytes = reinterpret_cast<const char*>(slice.data());
        std::size_t left = slice.size() * sizeof(std::int16_t);
        bool stopping = false;
        while (left > 0 && !stopping) {
            if (fd < 0) {
                // The daemon holds the FIFO open for reading; ENXIO means it is not there (yet).
                fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // Opening is retried every 20 ms, with m_stop checked each time, so a missing
                // daemon cannot keep the destructor waiting forever.
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    std::lock_guard check(m_mutex);
                    stopping = m_stop;
                    continue;
                }
            }
            const ssize_t written = ::write(fd, bytes, left);
            if (written > 0) {
                bytes += written;
                left -= static_cast<std::size_t>(written);
            } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
                // While the FIFO is full the thread waits up to 20 ms for room, then checks for a
                // stop; a stop abandons the rest of the slice.
                pollfd waiter{fd, POLLOUT, 0};
                ::poll(&waiter, 1, 20);
                std::lock_guard check(m_mutex);
                stopping = m_stop;
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        // The due time moves by exactly one slice and is not taken from now, so lateness in waking
        // does not add up.
        due += sliceLength;
        lock.lock();
    }
    m_writing = false;
    // A last notification wakes waitUntilPlayed callers, since the thread will not report again.
    m_changed.notify_all();
    lock.unlock();
    if (fd >= 0)
        ::close(fd);
    if (dropFd >= 0)
        ::close(dropFd);
}

} // namespace quorvel::test
