#include "platform/audio/PulseAudioInput.h"

#include "base/ComponentLog.h"
#include "platform/audio/PulseAudioConnection.h"

#include <QCoreApplication>

#include <pulse/error.h>
#include <pulse/stream.h>

#include <cstring>

namespace quorvel {

namespace {

const ComponentLog& captureLog() {
    static const ComponentLog log("audio", "AudioInput: ");
    return log;
}

// The server hands a recording its sound in fragments of this size, so the fragment decides how
// long after its last sample a buffer reaches the recorder. A quarter of a buffer (5.3 ms at
// 48 kHz) has the first buffer out about 25 ms after the stream opens on sources that follow the
// latency asked of them, sound cards among them; four buffers held it back 85 ms. Nothing is lost
// with small fragments: the server keeps what the capture thread has not read yet.
constexpr int framesPerFragment = AudioInput::framesPerBuffer / 4;

bool settled(pa_stream_state_t state) {
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

} // namespace

struct PulseAudioInput::Source {
    QString name;
    pa_sample_spec sampleFormat;
    pa_channel_map channelMap;
};

PulseAudioInput::PulseAudioInput(const QByteArray& sourceName, std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_connection(std::make_unique<PulseAudioConnection>("quorvel-capture", timeout)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    PulseAudioConnection::Locker locked(*m_connection);
    std::optional<PulseAudioConnection::Source> source;
    if (!sourceName.isEmpty()) {
        source = m_connection->source(QString::fromUtf8(sourceName), deadline);
    } else {
        if (const auto name = m_connection->defaultSourceName(deadline))
            source = m_connection->source(*name, deadline);
        // Without a microphone the server's default source is an output's monitor: recording it
        // would send what the computer plays (the other side of a call) as the user's words.
        if (!source || source->isMonitor)
            source = m_connection->firstMicrophone(deadline);
    }
    if (!source || source->isMonitor || source->sampleFormat.channels == 0 || source->sampleFormat.rate == 0)
        return;
    // One channel whatever the device has: the server mixes a microphone array down, so every
    // kept buffer, the file and the stream carry a single channel.
    m_source = std::make_unique<Source>();
    m_source->name = source->name;
    m_source->sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    m_source->sampleFormat.rate = source->sampleFormat.rate;
    m_source->sampleFormat.channels = 1;
    pa_channel_map_init_mono(&m_source->channelMap);
    m_format = AudioFormat{int(m_source->sampleFormat.rate), 1};
}

PulseAudioInput::~PulseAudioInput() {
    stop();
    // The capture thread ends here, before the members its callbacks touch.
    m_connection.reset();
}

QString PulseAudioInput::deviceName() const {
    return m_source ? m_source->name : QStringLiteral("no device");
}

void PulseAudioInput::start(BufferHandler onBuffer, InterruptionHandler onInterrupted) {
    if (m_running)
        stop();
    if (!m_source)
        throw AudioInputError(QStringLiteral("No audio input device"));
    // Started on whichever thread opens the input; reports go to the application's thread.
    if (QCoreApplication* app = QCoreApplication::instance(); app && m_mainThread.thread() != app->thread())
        m_mainThread.moveToThread(app->thread());
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    QString error;
    {
        PulseAudioConnection::Locker locked(*m_connection);
        if (!m_connection->isConnected()) {
            error = PulseAudioConnection::wentAwayError(m_connection->lastError());
        } else {
            m_stream = pa_stream_new(m_connection->context(), "Dictation", &m_source->sampleFormat,
                                     &m_source->channelMap);
        }
        if (m_stream) {
            ++m_run;
            m_stopping = false;
            m_pending.clear();
            m_onBuffer = std::move(onBuffer);
            pa_stream_set_state_callback(m_stream, onStreamState, this);
            pa_stream_set_read_callback(m_stream, onStreamRead, this);
            pa_buffer_attr attributes;
            attributes.maxlength = std::uint32_t(-1);
            attributes.tlength = std::uint32_t(-1);
            attributes.prebuf = std::uint32_t(-1);
            attributes.minreq = std::uint32_t(-1);
            attributes.fragsize = std::uint32_t(pa_frame_size(&m_source->sampleFormat) * framesPerFragment);
            const QByteArray source = m_source->name.toUtf8();
            // DONT_MOVE: a recording stays with the microphone it began on. When that goes, the
            // server ends the stream (rather than moving it to whatever source is left, an
            // output's monitor perhaps) and the owner hears of it.
            const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_record(m_stream, source.constData(), &attributes, flags) < 0)
                error = m_connection->lastError();
            else if (!m_connection->waitUntil([this] { return settled(pa_stream_get_state(m_stream)); },
                                              deadline))
                error = QStringLiteral("the sound server did not answer within %1 ms").arg(m_timeout.count());
            else if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                error = m_connection->lastError();
            if (!error.isEmpty()) {
                error = QStringLiteral("Could not start audio input %1: %2").arg(m_source->name, error);
                closeStream();
            } else {
                // Under the loop's lock, so a failure the capture thread reports right after the
                // stream opened finds the input running (it may be started off the main thread).
                m_onInterrupted = std::move(onInterrupted);
                m_interruptionReported = false;
                m_running = true;
            }
        } else if (error.isEmpty()) {
            error = QStringLiteral("Could not start audio input %1: %2")
                        .arg(m_source->name, m_connection->lastError());
        }
    }
    if (!error.isEmpty())
        throw AudioInputError(error);
    captureLog().debug(QStringLiteral("Capturing from %1 (%2)").arg(m_source->name, m_format.description()));
}

void PulseAudioInput::stop() {
    if (!m_running)
        return;
    {
        PulseAudioConnection::Locker locked(*m_connection);
        closeStream();
    }
    m_running = false;
    m_onInterrupted = nullptr;
}

void PulseAudioInput::closeStream() {
    m_stopping = true;
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_onBuffer = nullptr;
    m_pending.clear();
}

void PulseAudioInput::onStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseAudioInput*>(userdata);
    self->m_connection->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (self->m_stopping || PA_STREAM_IS_GOOD(state) || state == PA_STREAM_UNCONNECTED)
        return;
    // A stream that was running ended: its source was removed (the server kills the stream), or
    // the server itself went away.
    if (!self->m_connection->isConnected())
        self->reportInterruption(
            QStringLiteral("the sound server went away (%1)").arg(self->m_connection->lastError()));
    else if (pa_context_errno(self->m_connection->context()) == PA_ERR_KILLED)
        self->reportInterruption(QStringLiteral("the device was removed"));
    else
        self->reportInterruption(self->m_connection->lastError());
}

void PulseAudioInput::onStreamRead(pa_stream*, std::size_t, void* userdata) {
    static_cast<PulseAudioInput*>(userdata)->readAvailable();
}

void PulseAudioInput::readAvailable() {
    while (m_stream && pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (no data) is sound the server lost; it is left out, as a lost buffer would be.
        if (data) {
            const std::size_t samples = bytes / sizeof(float);
            const std::size_t start = m_pending.size();
            m_pending.resize(start + samples);
            std::memcpy(m_pending.data() + start, data, samples * sizeof(float));
        }
        pa_stream_drop(m_stream);
    }

    const std::size_t bufferSamples = std::size_t(framesPerBuffer) * std::size_t(m_format.channelCount);
    std::size_t offset = 0;
    while (m_pending.size() - offset >= bufferSamples) {
        auto buffer = std::make_shared<AudioBuffer>(
            m_format, std::span<const float>(m_pending.data() + offset, bufferSamples));
        offset += bufferSamples;
        if (m_onBuffer)
            m_onBuffer(std::move(buffer));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}

void PulseAudioInput::reportInterruption(const QString& reason) {
    captureLog().warning(QStringLiteral("Capture from %1 stopped: %2").arg(m_source->name, reason));
    QMetaObject::invokeMethod(
        &m_mainThread,
        [this, reason, run = m_run] {
            if (!m_running || m_interruptionReported || run != m_run)
                return;
            m_interruptionReported = true;
            if (m_onInterrupted)
                m_onInterrupted(reason);
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
