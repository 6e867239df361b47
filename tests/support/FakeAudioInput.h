#pragma once

#include "platform/audio/AudioInput.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::test {

/// An `AudioInput` that plays samples from memory, delivering the buffers on the calling thread
/// (so a test decides exactly when the recorder's tap runs).
///
///     auto device = std::make_shared<FakeAudioInput::Device>();
///     device->format = {48000, 1};
///     AudioRecorder recorder(FakeAudioInput::factory(device), &clock, &audit, folder);
///     co_await recorder.startRecording();
///     device->running->play(samples);   // whole 1024-frame buffers; the rest waits for more
class FakeAudioInput final : public AudioInput {
public:
    /// The fake device, shared by every input the factory makes: tests change it between
    /// recordings and reach the input that is capturing.
    struct Device {
        AudioFormat format{48000, 1};
        /// When set, the next start throws `AudioInputError` with this text (and clears it).
        std::optional<QString> startError;
        FakeAudioInput* running = nullptr;
        int inputsMade = 0;
        int starts = 0;
        int stops = 0;
    };

    static AudioInputFactory factory(std::shared_ptr<Device> device);

    explicit FakeAudioInput(std::shared_ptr<Device> device);
    ~FakeAudioInput() override;

    AudioFormat format() const override { return m_format; }
    QString deviceName() const override { return QStringLiteral("fake"); }
    void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    /// Delivers interleaved samples as buffers of 1024 frames; a remainder waits for the next call.
    void play(std::span<const float> interleaved);
    /// Delivers `buffer` as it is (any length, also empty).
    void deliver(AudioBufferPtr buffer);
    /// Ends capture as an unplugged device does: the interruption handler runs, buffers stop.
    void interrupt(const QString& reason);

    /// Every buffer delivered so far, in order.
    const std::vector<AudioBufferPtr>& delivered() const { return m_delivered; }

private:
    std::shared_ptr<Device> m_device;
    AudioFormat m_format;
    bool m_running = false;
    BufferHandler m_onBuffer;
    InterruptionHandler m_onInterrupted;
    std::vector<float> m_pending;
    std::vector<AudioBufferPtr> m_delivered;
};

} // namespace quorvel::test
