/*
 * A test audio input whose state is shared with the test through a `Device`: it counts inputs
 * made, starts and stops, and records which input is running. `play` collects samples and delivers
 * them in whole buffers while started. `interrupt` reports a reason through the handler given to
 * `start`, and `stop` clears both handlers.
 */
#include "support/FakeAudioInput.h"

namespace quorvel::test {

AudioInputFactory FakeAudioInput::factory(std::shared_ptr<Device> device) {
    return [device] { return std::make_unique<FakeAudioInput>(device); };
}

FakeAudioInput::FakeAudioInput(std::shared_ptr<Device> device)
    : m_device(std::move(device))
    , m_format(m_device->format) {
    ++m_device->inputsMade;
}

FakeAudioInput::~FakeAudioInput() {
    // After `interrupt`, `stop` returns early, so the check below still clears `running`.
    stop();
    if (m_device->running == this)
        m_device->running = nullptr;
}

void FakeAudioInput::start(BufferHandler onBuffer, InterruptionHandler onInterrupted) {
    // The start error is used once: it is reset before the throw, so the next `start` succeeds.
    if (m_device->startError) {
        const QString error = *m_device->startError;
        m_device->startError.reset();
        throw AudioInputError(error);
    }
    m_onBuffer = std::move(onBuffer);
    m_onInterrupted = std::move(onInterrupted);
    m_running = true;
    // Samples left over from an earlier run are dropped.
    m_pending.clear();
    m_device->running = this;
    ++m_device->starts;
}

void FakeAudioInput::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_onBuffer = nullptr;
    m_onInterrupted = nullptr;
    if (m_device->running == this)
        m_device->running = nullptr;
    ++m_device->stops;
}

void FakeAudioInput::play(std::span<const float> interleaved) {
    m_pending.insert(m_pending.end(), interleaved.begin(), interleaved.end());
    // Each buffer is `framesPerBuffer` frames of interleaved samples, with at least one channel
    // counted; with 2 channels it takes 2 × `framesPerBuffer` floats.
    const std::size_t bufferSamples = std::size_t(framesPerBuffer) * std::max(m_format.channelCount, 1);
    std::size_t offset = 0;
    // Only whole buffers are delivered. The loop ends if a buffer handler stops the input, and the
    // remainder waits in `m_pending` for the next `play`.
    while (m_running && m_pending.size() - offset >= bufferSamples) {
        deliver(std::make_shared<AudioBuffer>(
            m_format, std::span<const float>(m_pending.data() + offset, bufferSamples)));
        offset += bufferSamples;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}

void FakeAudioInput::deliver(AudioBufferPtr buffer) {
    if (!m_running || !m_onBuffer)
        return;
    m_delivered.push_back(buffer);
    m_onBuffer(std::move(buffer));
}

// The handler is copied before the call. Unlike `stop`, this leaves `m_device->running` and
// `stops` as they are.
void FakeAudioInput::interrupt(const QString& reason) {
    if (!m_running)
        return;
    auto handler = m_onInterrupted;
    m_running = false;
    m_onBuffer = nullptr;
    if (handler)
        handler(reason);
}

} // namespace quorvel::test
