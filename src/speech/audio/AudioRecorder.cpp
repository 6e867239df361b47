#include "speech/audio/AudioRecorder.h"

#include "base/CancelToken.h"
#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"
#include "platform/audio/AacFileWriter.h"
#include "privacy/AuditLogger.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorderError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace quorvel {

namespace {

const ComponentLog& recorderLog() {
    static const ComponentLog log("audio", "AudioRecorder: ");
    return log;
}

void deleteRecordingFile(const QString& path) {
    try {
        secureDelete(path);
    } catch (const std::exception& error) {
        recorderLog().warning(
            QStringLiteral("Could not delete a recording: %1").arg(QString::fromUtf8(error.what())));
    }
}

// The property setters store a value and notify only when it differs from the one held.
template <typename T> bool assignIfChanged(T& member, const T& value) {
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

/// One start between its call and the moment capture runs (or it fails, or is given up).
struct AudioRecorder::PendingStart {
    // Copies for the opener, which never reads the recorder's own members.
    AudioInputFactory factory;
    RecordingsFolder::Locations folder;
    // The recorder while the start is live: the opener installs the file through it and capture
    // reaches the tap through it. Cleared under the lock when the start is given up, so nothing
    // of an input that opens later touches the recorder or its next recording.
    std::mutex lock;
    AudioRecorder* recorder = nullptr;
    // Written by the opener under the lock as the file is made.
    QString path;
    // Main thread.
    ResumeOnce<bool> done;
    std::unique_ptr<AudioInput> input;
    std::optional<QString> interruption;
    std::optional<Clock::CallId> bound;
};

AudioRecorder::AudioRecorder(AudioInputFactory inputFactory, Clock* clock, AuditLogger* auditLogger,
                             RecordingsFolder::Locations recordingsFolder, AudioRecorderOptions options,
                             QObject* parent)
    : QObject(parent)
    , m_inputFactory(std::move(inputFactory))
    , m_clock(clock)
    , m_auditLogger(auditLogger)
    , m_folderLocations(std::move(recordingsFolder))
    , m_options(options) {}

AudioRecorder::~AudioRecorder() {
    giveUpStart(std::make_exception_ptr(Cancelled()));
    disarmWatchdog();
    if (m_audioEngine)
        m_audioEngine->stop();
    closeCurrentFile();
    replaceKeptBuffers();
}

void AudioRecorder::setOnBuffer(BufferCallback callback) {
    {
        std::lock_guard lock(m_callbackMutex);
        m_onBuffer = callback ? std::make_shared<const BufferCallback>(std::move(callback)) : nullptr;
    }
    Q_EMIT onBufferChanged();
}

bool AudioRecorder::hasOnBuffer() const {
    std::lock_guard lock(m_callbackMutex);
    return m_onBuffer != nullptr;
}

QCoro::Task<> AudioRecorder::startRecording() {
    if (m_audioEngine || m_pendingStart)
        cancelRecording();
    // A stopped recording's file is its owner's: while this start waits, no one may take that
    // file for the new recording's.
    setRecordingURL({});
    replaceKeptBuffers();
    ++m_captureEpoch;

    auto start = std::make_shared<PendingStart>();
    start->factory = m_inputFactory;
    start->folder = m_folderLocations;
    start->recorder = this;
    m_pendingStart = start;
    const auto timeout = m_options.startTimeout;
    start->bound = m_clock->callAfter(timeout, [this, start, timeout] {
        start->bound.reset();
        if (m_pendingStart != start)
            return;
        recorderLog().warning(
            QStringLiteral("The audio input did not start within %1 ms").arg(timeout.count()));
        giveUpStart(std::make_exception_ptr(
                        AudioInputError(QStringLiteral("The sound server did not answer within %1 seconds.")
                                            .arg(double(timeout.count()) / 1000.0))),
                    Resume::now);
    });
    if (m_options.openOnWorkerThread)
        audioInputOpeners().start([start] { openInput(start); });
    else
        openInput(start);

    // Throws what ended the start; everything of it is cleaned up by then.
    co_await start->done;

    m_pendingStart.reset();
    m_filesInUse.append(start->path);
    m_audioEngine = std::move(start->input);
    Q_EMIT audioEngineChanged();
    setHasAudioFile(true);
    setRecordingURL(start->path);
    setIsRecording(true);
    m_segmentStart = m_clock->now();
    setRecordingStartTime(m_clock->currentDateTimeUtc());
    armWatchdog();
}

// On an opener thread (or in the call, for inputs that do not wait): makes the input, opens its
// file and starts capture, then hands the outcome to the main thread.
void AudioRecorder::openInput(std::shared_ptr<PendingStart> start) {
    std::unique_ptr<AudioInput> input;
    std::exception_ptr error;
    try {
        input = start->factory ? start->factory() : nullptr;
        if (!input || input->format().channelCount <= 0)
            throw AudioRecorderError(AudioRecorderError::Kind::noInputAvailable);
        std::unique_ptr<AacFileWriter> writer = openSegmentFile(start->folder, input->format());
        {
            std::lock_guard lock(start->lock);
            // Named at once: the purge of old recordings must spare it from now on.
            start->path = writer->path();
            if (AudioRecorder* recorder = start->recorder) {
                std::lock_guard fileLock(recorder->m_fileMutex);
                recorder->m_writer = std::move(writer);
            }
        }
        if (writer) {
            // Given up meanwhile: the file never had a sample.
            writer->close();
            QFile::remove(start->path);
            throw Cancelled();
        }
        input->start(
            [start](AudioBufferPtr buffer) {
                std::lock_guard lock(start->lock);
                if (start->recorder)
                    start->recorder->tap(std::move(buffer));
            },
            [start](QString reason) {
                if (start->recorder)
                    start->recorder->onInputInterrupted(start, reason);
            });
    } catch (...) {
        error = std::current_exception();
    }

    auto handed = std::make_shared<std::unique_ptr<AudioInput>>(std::move(input));
    const auto finish = [start, handed, error] {
        if (AudioRecorder* recorder = start->recorder)
            recorder->finishStart(start, std::move(*handed), error);
        // An input that opened after its start was given up is closed and dropped here.
        handed->reset();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        finish();
    else
        QMetaObject::invokeMethod(app, finish, Qt::QueuedConnection);
}

void AudioRecorder::finishStart(const std::shared_ptr<PendingStart>& start, std::unique_ptr<AudioInput> input,
                                std::exception_ptr error) {
    if (m_pendingStart != start)
        return;
    // Capture that ended before the start was taken up is a start that failed.
    if (!error && start->interruption)
        error = std::make_exception_ptr(AudioInputError(*start->interruption));
    if (error) {
        if (input)
            input->stop();
        giveUpStart(error, Resume::now);
        return;
    }
    if (start->bound)
        m_clock->cancelCall(*start->bound);
    start->bound.reset();
    start->input = std::move(input);
    start->done.resolve(true);
}

// Ends the start under way, if any: nothing of its input reaches the recorder from now on, its
// file goes, and its caller is told `why`: at once when the start failed on its own, else from the
// event loop, so a stop or the recorder's own end is never re-entered by the start's caller.
void AudioRecorder::giveUpStart(std::exception_ptr why, Resume resume) {
    const std::shared_ptr<PendingStart> start = std::exchange(m_pendingStart, nullptr);
    if (!start)
        return;
    {
        std::lock_guard lock(start->lock);
        start->recorder = nullptr;
    }
    if (start->bound)
        m_clock->cancelCall(*start->bound);
    start->bound.reset();
    dropUnstartedFile();
    if (resume == Resume::now)
        start->done.fail(why);
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [start, why] { start->done.fail(why); }, Qt::QueuedConnection);
}

void AudioRecorder::dropUnstartedFile() {
    std::unique_ptr<AacFileWriter> writer;
    {
        std::lock_guard lock(m_fileMutex);
        writer = std::move(m_writer);
    }
    if (!writer)
        return;
    const QString path = writer->path();
    closeWriter(std::move(writer));
    QFile::remove(path);
}

void AudioRecorder::onInputInterrupted(const std::shared_ptr<PendingStart>& start, const QString& reason) {
    if (m_pendingStart == start) {
        start->interruption = reason;
        return;
    }
    recorderLog().warning(QStringLiteral("Audio input stopped: %1").arg(reason));
    Q_EMIT audioInputInterrupted(reason);
}

std::optional<QString> AudioRecorder::stopRecording() {
    giveUpStart(std::make_exception_ptr(Cancelled()));
    if (!m_audioEngine)
        return std::nullopt;
    endCapture();
    writeStopAuditEntry();
    setRecordingStartTime({});
    if (m_recordingURL.isEmpty())
        return std::nullopt;
    return m_recordingURL;
}

void AudioRecorder::cancelRecording() {
    giveUpStart(std::make_exception_ptr(Cancelled()));
    if (!m_audioEngine)
        return;
    endCapture();
    m_segmentStart.reset();
    setRecordingStartTime({});
    const QString path = m_recordingURL;
    setRecordingURL({});
    if (!path.isEmpty())
        deleteFile(path);
}

void AudioRecorder::discardRecording() {
    giveUpStart(std::make_exception_ptr(Cancelled()));
    if (m_hasAudioFile) {
        closeCurrentFile();
        setHasAudioFile(false);
        setIsRecording(false);
        m_segmentStart.reset();
        setRecordingStartTime({});
    }
    if (!m_recordingURL.isEmpty())
        deleteFile(m_recordingURL);
    setRecordingURL({});
    {
        std::lock_guard lock(m_buffersMutex);
        for (const AudioBufferPtr& buffer : m_keptBuffers)
            buffer->zeroFill();
        m_keptBuffers.clear();
    }
    ++m_captureEpoch;
    setAudioLevel(0);
    setOnBuffer(nullptr);
}

void AudioRecorder::wipeAllRecordings() {
    const QStringList handedOut = activeFilePaths();
    cancelRecording();
    discardRecording();
    for (const QString& path : handedOut)
        if (QFileInfo::exists(path))
            deleteFile(path);
}

std::optional<QString> AudioRecorder::finishSegment() {
    if (!m_isRecording)
        return std::nullopt;
    closeCurrentFile();
    setHasAudioFile(false);
    setIsRecording(false);
    writeStopAuditEntry();
    setRecordingStartTime({});
    const QString path = m_recordingURL;
    setRecordingURL({});
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void AudioRecorder::startNewSegment() {
    if (!m_audioEngine || !m_audioEngine->isRunning())
        throw AudioRecorderError(AudioRecorderError::Kind::noInputAvailable);
    std::unique_ptr<AacFileWriter> writer = openSegmentFile(m_folderLocations, m_audioEngine->format());
    const QString path = writer->path();
    m_filesInUse.append(path);
    {
        std::lock_guard lock(m_fileMutex);
        std::swap(writer, m_writer);
    }
    // A segment still open is let go by the new one: finish its file before its samples are wiped.
    // Nobody was handed that file, so it is a leftover for the purge.
    if (writer)
        m_filesInUse.removeAll(writer->path());
    closeWriter(std::move(writer));
    replaceKeptBuffers();
    setHasAudioFile(true);
    setRecordingURL(path);
    setIsRecording(true);
    m_segmentStart = m_clock->now();
    setRecordingStartTime(m_clock->currentDateTimeUtc());
}

float AudioRecorder::rmsLevel(const AudioBuffer& buffer) {
    const int frames = buffer.frameCount();
    if (frames == 0 || buffer.channelCount() == 0)
        return 0;
    float sum = 0;
    for (int i = 0; i < frames; ++i) {
        const float x = buffer.sample(i, 0);
        sum += x * x;
    }
    return std::sqrt(sum / float(frames));
}

std::unique_ptr<AacFileWriter> AudioRecorder::openSegmentFile(const RecordingsFolder::Locations& locations,
                                                              AudioFormat format) {
    RecordingsFolder folder(locations);
    const std::optional<QString> path = folder.createRecordingFile();
    if (!path)
        throw AudioFileError(folder.errorString());
    auto writer = std::make_unique<AacFileWriter>();
    try {
        writer->open(*path, format);
    } catch (...) {
        QFile::remove(*path);
        throw;
    }
    return writer;
}

// A file the recorder is done with; should its deletion fail, the purge takes it later.
void AudioRecorder::deleteFile(const QString& path) {
    m_filesInUse.removeAll(path);
    deleteRecordingFile(path);
}

QStringList AudioRecorder::activeFilePaths() const {
    // Handed-out files are deleted by their owners (`secureDelete`), which do not say so.
    m_filesInUse.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    QStringList paths = m_filesInUse;
    // The file of a start still under way exists already.
    if (m_pendingStart) {
        std::lock_guard lock(m_pendingStart->lock);
        if (!m_pendingStart->path.isEmpty())
            paths.append(m_pendingStart->path);
    }
    return paths;
}

void AudioRecorder::tap(AudioBufferPtr buffer) {
    {
        std::lock_guard lock(m_fileMutex);
        if (m_writer)
            m_writer->write(buffer);
    }
    std::shared_ptr<const BufferCallback> callback;
    {
        std::lock_guard lock(m_callbackMutex);
        callback = m_onBuffer;
    }
    if (callback)
        (*callback)(*buffer);
    const float level = rmsLevel(*buffer);
    {
        std::lock_guard lock(m_buffersMutex);
        m_keptBuffers.push_back(std::move(buffer));
    }
    const std::uint64_t epoch = m_captureEpoch;
    QMetaObject::invokeMethod(
        this,
        [this, level, epoch] {
            if (epoch == m_captureEpoch && m_audioEngine)
                setAudioLevel(level);
        },
        Qt::QueuedConnection);
}

// Steps shared by stop and cancel: capture ends, the segment's file is finished and closed.
void AudioRecorder::endCapture() {
    disarmWatchdog();
    m_audioEngine->stop();
    ++m_captureEpoch;
    closeCurrentFile();
    setHasAudioFile(false);
    m_audioEngine.reset();
    Q_EMIT audioEngineChanged();
    setIsRecording(false);
    setAudioLevel(0);
    setOnBuffer(nullptr);
}

void AudioRecorder::closeCurrentFile() {
    std::unique_ptr<AacFileWriter> writer;
    {
        std::lock_guard lock(m_fileMutex);
        writer = std::move(m_writer);
    }
    closeWriter(std::move(writer));
}

void AudioRecorder::closeWriter(std::unique_ptr<AacFileWriter> writer) {
    if (writer && !writer->close())
        recorderLog().error(
            QStringLiteral("The recording file is incomplete: %1").arg(writer->errorString()));
}

// The kept samples of the previous recording or segment are wiped as they are let go.
void AudioRecorder::replaceKeptBuffers() {
    std::vector<AudioBufferPtr> released;
    {
        std::lock_guard lock(m_buffersMutex);
        released.swap(m_keptBuffers);
    }
    for (const AudioBufferPtr& buffer : released)
        buffer->zeroFill();
}

void AudioRecorder::writeStopAuditEntry() {
    if (!m_segmentStart)
        return;
    const double seconds = std::chrono::duration<double>(m_clock->now() - *m_segmentStart).count();
    m_segmentStart.reset();
    auditLogger().logRecordingStopped(seconds);
}

void AudioRecorder::armWatchdog() {
    disarmWatchdog();
    m_watchdog = m_clock->callAfter(std::chrono::duration_cast<Clock::Duration>(maxRecordingDuration),
                                    [this] { onWatchdog(); });
}

void AudioRecorder::disarmWatchdog() {
    if (m_watchdog)
        m_clock->cancelCall(*m_watchdog);
    m_watchdog.reset();
}

void AudioRecorder::onWatchdog() {
    m_watchdog.reset();
    if (!m_isRecording)
        return;
    recorderLog().info(
        QStringLiteral("Recording reached %1 s and was stopped").arg(maxRecordingDuration.count()));
    const std::optional<QString> file = stopRecording();
    Q_EMIT watchdogStoppedRecording(file.value_or(QString()));
}

AuditLogger& AudioRecorder::auditLogger() const {
    return m_auditLogger ? *m_auditLogger : AuditLogger::shared();
}

void AudioRecorder::setAudioLevel(float level) {
    if (assignIfChanged(m_audioLevel, level))
        Q_EMIT audioLevelChanged(level);
}

void AudioRecorder::setIsRecording(bool recording) {
    if (assignIfChanged(m_isRecording, recording))
        Q_EMIT isRecordingChanged(recording);
}

void AudioRecorder::setRecordingURL(const QString& url) {
    if (assignIfChanged(m_recordingURL, url))
        Q_EMIT recordingURLChanged(url);
}

void AudioRecorder::setRecordingStartTime(const QDateTime& time) {
    if (assignIfChanged(m_recordingStartTime, time))
        Q_EMIT recordingStartTimeChanged(time);
}

void AudioRecorder::setHasAudioFile(bool has) {
    if (assignIfChanged(m_hasAudioFile, has))
        Q_EMIT audioFileChanged();
}

} // namespace quorvel
