#pragma once

#include "platform/audio/AudioInput.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QAudioDevice;
class QAudioSource;
class QIODevice;
class QMediaDevices;

namespace quorvel {

/// `AudioInput` through Qt Multimedia's `QAudioSource` (PulseAudio or PipeWire's PulseAudio
/// service), running on a capture thread of its own ("com.quorvel.audio.capture").
///
/// The device is chosen when the object is made: the one whose id is `deviceId`, or, without
/// one, the PulseAudio server's default source (Qt's own "default" is just the first source it
/// lists), falling back to Qt's default when the server does not say. Samples are asked for as
/// 32-bit float at the device's preferred rate and channel count; devices that offer only 16-bit
/// integers are converted. Bytes are gathered into buffers of exactly 1024 frames.
///
/// A device that stops with an error, or disappears from the device list, while capturing is
/// reported once through the interruption handler on the main thread.
class QtAudioInput final : public QObject, public AudioInput {
    Q_OBJECT
public:
    explicit QtAudioInput(const QByteArray& deviceId = {});
    ~QtAudioInput() override;

    AudioFormat format() const override { return m_format; }
    QString deviceName() const override;
    void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    /// The device in use (null when there is none).
    const QAudioDevice& device() const;

    /// How often the device list is checked for the device while capturing.
    static constexpr std::chrono::milliseconds devicePresenceInterval{500};

private:
    // Qt Multimedia's types stay out of this header, so that its users need not build against it.
    struct QtInput;

    // Main thread.
    void checkDevicePresent();

    // Capture thread only.
    QString openSource();
    void closeSource();
    void readAvailable();
    void reportInterruption(const QString& reason);

    std::unique_ptr<QtInput> m_input; // the device and the sample format asked of it
    AudioFormat m_format;
    bool m_running = false;
    bool m_interruptionReported = false;
    QMediaDevices* m_devices = nullptr;
    QTimer m_presenceTimer;

    QThread m_thread;
    QObject* m_threadContext = nullptr;
    // Owned by the capture thread while running.
    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    BufferHandler m_onBuffer;
    InterruptionHandler m_onInterrupted;
    bool m_stopping = false;
    std::vector<float> m_pending;
    QByteArray m_bytes;
};

} // namespace quorvel
