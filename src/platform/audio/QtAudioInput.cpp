/*
 * Records from a Qt audio input device and hands out float samples in buffers of framesPerBuffer
 * frames. The constructor picks the device and format and starts a capture thread. start() and
 * stop() run openSource and closeSource on that thread through blocking calls, so the
 * QAudioSource, its QIODevice and the pending sample queues are touched there. readAvailable
 * converts what the device produced and cuts it into buffers. Errors the source reports are queued
 * back to this object's thread, and a device-list signal plus a timer notice a device that
 * vanished while capturing; both share one flag that holds back a second report.
 */
#include "platform/audio/QtAudioInput.h"

#include "base/ComponentLog.h"
#include "platform/audio/PulseAudioServer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include <cstring>

namespace quorvel {

namespace {

const ComponentLog& captureLog() {
    static const ComponentLog log("audio", "AudioInput: ");
    return log;
}

// The server hands a recording its sound in fragments of this size, and Qt reads them on a timer
// of the same period, so the fragment decides how long after its last sample a buffer reaches the
// recorder. A quarter of a buffer (5.3 ms at 48 kHz) has the first buffer out about 25 ms after
// the stream opens; four buffers, as once asked, held it back 85 ms on sources that follow the
// latency asked of them, sound cards among them. Nothing is lost with small fragments: the server
// keeps what the capture thread has not read yet.
constexpr int framesPerFragment = AudioInput::framesPerBuffer / 4;

// Without an explicit id, this asks the sound server for its default source name and looks for a
// Qt device whose id equals it. An explicit id that matches no device yields a null device, while
// an empty one falls back to Qt's own default input.
QAudioDevice pickDevice(const QByteArray& deviceId) {
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    QByteArray wanted = deviceId;
    if (wanted.isEmpty()) {
        if (const auto name = PulseAudioServer::defaultSourceName())
            wanted = name->toUtf8();
    }
    for (const QAudioDevice& device : devices) {
        if (device.id() == wanted)
            return device;
    }
    if (!deviceId.isEmpty())
        return {};
    return QMediaDevices::defaultAudioInput();
}

// Turns a QAudio error into the reason text used in start failures and interruption reports; a
// value outside the listed cases gives "unknown error".
QString describe(QAudio::Error error) {
    switch (error) {
    case QAudio::NoError:
        return QStringLiteral("no error");
    case QAudio::OpenError:
        return QStringLiteral("the device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("reading from the device failed");
    case QAudio::UnderrunError:
        return QStringLiteral("the device delivered no data in time");
    case QAudio::FatalError:
        return QStringLiteral("the audio system failed");
    }
    return QStringLiteral("unknown error");
}

} // namespace

// Holds the chosen device and the format actually requested from it, which may differ from
// m_format in sample type.
struct QtAudioInput::QtInput {
    QAudioDevice device;
    QAudioFormat requestedFormat;
};

QtAudioInput::QtAudioInput(const QByteArray& deviceId)
    : m_input(std::make_unique<QtInput>(QtInput{pickDevice(deviceId), {}})) {
    if (!m_input->device.isNull()) {
        // The device's preferred rate and channel count are kept. Only the sample type is chosen
        // here: float first, and 16-bit integers when the device rejects float.
        const QAudioFormat preferred = m_input->device.preferredFormat();
        m_format = AudioFormat{preferred.sampleRate(), preferred.channelCount()};
        m_input->requestedFormat.setSampleRate(m_format.sampleRate);
        m_input->requestedFormat.setChannelCount(m_format.channelCount);
        m_input->requestedFormat.setSampleFormat(QAudioFormat::Float);
        if (!m_input->device.isFormatSupported(m_input->requestedFormat))
            m_input->requestedFormat.setSampleFormat(QAudioFormat::Int16);
    }
    // Keeps the rate but reports zero channels for a format that is not valid.
    if (!m_format.isValid())
        m_format = AudioFormat{m_format.sampleRate, 0};

    m_thread.setObjectName(QStringLiteral("com.quorvel.audio.capture"));
    // A plain QObject living on the capture thread. Queued and blocking calls sent to it run
    // there, and so do the lambdas connected with it as context. It is deleted only after the
    // thread has ended.
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    m_thread.start(QThread::TimeCriticalPriority);

    // Qt 6.4 neither fails the stream nor signals reliably when PulseAudio removes the source
    // (it just stops delivering), but its device list does change: look at it while capturing.
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &QtAudioInput::checkDevicePresent);
    m_presenceTimer.setInterval(devicePresenceInterval);
    connect(&m_presenceTimer, &QTimer::timeout, this, &QtAudioInput::checkDevicePresent);
}

// Runs on this object's thread, from the device-list signal and from the timer. It only reports,
// leaving the source open until the owner calls stop().
void QtAudioInput::checkDevicePresent() {
    if (!m_running || m_interruptionReported)
        return;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (device.id() == m_input->device.id())
            return;
    }
    captureLog().warning(QStringLiteral("Capture from %1 stopped: the device was removed")
                             .arg(QString::fromUtf8(m_input->device.id())));
    m_interruptionReported = true;
    // Once the removal has been reported, no further polling is needed.
    m_presenceTimer.stop();
    if (m_onInterrupted)
        m_onInterrupted(QStringLiteral("the device was removed"));
}

const QAudioDevice& QtAudioInput::device() const {
    return m_input->device;
}

QtAudioInput::~QtAudioInput() {
    stop();
    // stop() must come first: it waits for closeSource on the capture thread, which could not run
    // once the thread has quit.
    m_thread.quit();
    m_thread.wait();
    // The capture thread has finished, so its context object can go from here.
    delete m_threadContext;
}

QString QtAudioInput::deviceName() const {
    return m_input->device.isNull() ? QStringLiteral("no device") : QString::fromUtf8(m_input->device.id());
}

void QtAudioInput::start(BufferHandler onBuffer, InterruptionHandler onInterrupted) {
    if (m_running)
        stop();
    if (m_input->device.isNull() || !m_format.isValid())
        throw AudioInputError(QStringLiteral("No audio input device"));
    // The handlers are stored before the blocking call, so the capture thread sees them from its
    // first readAvailable.
    m_onBuffer = std::move(onBuffer);
    m_onInterrupted = std::move(onInterrupted);
    QString error;
    QMetaObject::invokeMethod(
        m_threadContext, [this, &error] { error = openSource(); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        m_onBuffer = nullptr;
        m_onInterrupted = nullptr;
        throw AudioInputError(error);
    }
    // Set only after a successful open. Until then, a queued interruption report is discarded by
    // its m_running check.
    m_running = true;
    m_interruptionReported = false;
    m_presenceTimer.start();
}

void QtAudioInput::stop() {
    if (!m_running)
        return;
    m_presenceTimer.stop();
    // Blocks until the capture thread has stopped and deleted the source, so no readAvailable
    // calls m_onBuffer after it is cleared below.
    QMetaObject::invokeMethod(
        m_threadContext, [this] { closeSource(); }, Qt::BlockingQueuedConnection);
    m_running = false;
    m_onBuffer = nullptr;
    m_onInterrupted = nullptr;
}

QString QtAudioInput::openSource() {
    // Cleared so that the stateChanged handler reports an unexpected stop of this new source.
    m_stopping = false;
    m_pending.clear();
    m_bytes.clear();
    m_source = new QAudioSource(m_input->device, m_input->requestedFormat);
    // The size is a quarter of framesPerBuffer in bytes of the requested sample type. With
    // 1024-frame buffers in mono float, that is 256 frames, or 1024 bytes.
    m_source->setBufferSize(m_input->requestedFormat.bytesForFrames(framesPerFragment));
    m_io = m_source->start();
    // A started source can still carry an error, so both are checked. The source is deleted and
    // both pointers are cleared, so readAvailable and closeSource find nothing open.
    if (!m_io || m_source->error() != QAudio::NoError) {
        const QString reason = QStringLiteral("Could not start audio input %1: %2")
                                   .arg(QString::fromUtf8(m_input->device.id()), describe(m_source->error()));
        delete m_source;
        m_source = nullptr;
        m_io = nullptr;
        return reason;
    }
    // Both connections use m_threadContext as context, so the lambdas run on the capture thread
    // and go away when the device or source is deleted.
    QObject::connect(m_io, &QIODevice::readyRead, m_threadContext, [this] { readAvailable(); });
    QObject::connect(m_source, &QAudioSource::stateChanged, m_threadContext, [this](QAudio::State state) {
        // Only a stop that carries an error and was not asked for counts as an interruption.
        if (state == QAudio::StoppedState && !m_stopping && m_source && m_source->error() != QAudio::NoError)
            reportInterruption(describe(m_source->error()));
    });
    captureLog().debug(QStringLiteral("Capturing from %1 (%2)")
                           .arg(QString::fromUtf8(m_input->device.id()), m_format.description()));
    return {};
}

void QtAudioInput::closeSource() {
    // Set before QAudioSource::stop(), so the StoppedState it emits is not taken for an
    // interruption.
    m_stopping = true;
    if (m_source) {
        m_source->stop();
        delete m_source;
    }
    m_source = nullptr;
    m_io = nullptr;
    m_pending.clear();
    m_bytes.clear();
}

void QtAudioInput::readAvailable() {
    if (!m_io)
        return;
    // Bytes gather in m_bytes across reads because a read may end mid-frame; only whole frames are
    // converted, and the rest waits.
    m_bytes += m_io->readAll();
    const int bytesPerFrame = m_input->requestedFormat.bytesPerFrame();
    // Stereo float has 8-byte frames: 20 bytes give 2 frames, 16 bytes are converted and 4 stay in
    // m_bytes.
    const qsizetype frames = m_bytes.size() / bytesPerFrame;
    if (frames == 0)
        return;
    const qsizetype samples = frames * m_format.channelCount;
    const std::size_t start = m_pending.size();
    m_pending.resize(start + std::size_t(samples));
    if (m_input->requestedFormat.sampleFormat() == QAudioFormat::Float) {
        std::memcpy(m_pending.data() + start, m_bytes.constData(), std::size_t(samples) * sizeof(float));
    } else {
        const auto* ints = reinterpret_cast<const qint16*>(m_bytes.constData());
        // 16-bit samples are scaled by 1/32768, so -32768 maps to -1.0 and 32767 to about 0.99997.
        for (qsizetype i = 0; i < samples; ++i)
            m_pending[start + std::size_t(i)] = float(ints[i]) / 32768.0f;
    }
    m_bytes.remove(0, frames * bytesPerFrame);

    // Whole buffers are cut from the front. With 1024 frames in stereo, bufferSamples is 2048, so
    // 5000 pending samples give two buffers and 904 wait for the next read.
    const std::size_t bufferSamples = std::size_t(framesPerBuffer) * m_format.channelCount;
    std::size_t offset = 0;
    while (m_pending.size() - offset >= bufferSamples) {
        auto buffer = std::make_shared<AudioBuffer>(
            m_format, std::span<const float>(m_pending.data() + offset, bufferSamples));
        offset += bufferSamples;
        if (m_onBuffer)
            m_onBuffer(std::move(buffer));
    }
    // One erase after the loop moves the leftover to the front once, instead of after every
    // buffer.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}

// Called on the capture thread. The report is queued to this object's thread, where the m_running
// and m_interruptionReported checks drop it after stop() or after a report already made.
void QtAudioInput::reportInterruption(const QString& reason) {
    captureLog().warning(
        QStringLiteral("Capture from %1 stopped: %2").arg(QString::fromUtf8(m_input->device.id()), reason));
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!m_running || m_interruptionReported)
                return;
            m_interruptionReported = true;
            m_presenceTimer.stop();
            if (m_onInterrupted)
                m_onInterrupted(reason);
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
