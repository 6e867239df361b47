#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QThreadPool;

namespace quorvel {

/// The microphone: one capture session of the input device, delivering float buffers.
///
///     auto input = defaultAudioInputFactory()();
///     if (input->format().channelCount == 0) { /* no input device */ }
///     input->start([](AudioBufferPtr b) { /* capture thread */ }, [](QString why) { /* main */ });
///     ...
///     input->stop();
///
/// An instance captures from the device that was current when it was made, in that device's own
/// rate; make a new one for each recording so a device change is picked up. Making an input and
/// `start()` may wait for the platform (a sound server), so the recorder runs them on a worker
/// thread; the other methods are called on the main thread.
class AudioInput {
public:
    /// Called on the capture thread for every buffer (1024 frames, in `format()`). It must return
    /// quickly: capture waits for it.
    using BufferHandler = std::function<void(AudioBufferPtr buffer)>;
    /// Called on the main thread when capture ends without `stop()` (the device went away or
    /// failed), with a short reason for the log.
    using InterruptionHandler = std::function<void(QString reason)>;

    static constexpr int framesPerBuffer = 1024;

    virtual ~AudioInput() = default;

    /// The format buffers will have. 0 channels when there is no input device.
    virtual AudioFormat format() const = 0;
    /// A short name of the device, for log lines.
    virtual QString deviceName() const = 0;
    /// Starts capture. Throws `AudioInputError` when the device cannot be opened; the input is then
    /// stopped and may be started again.
    virtual void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) = 0;
    /// Stops capture; once it returns no handler runs again. Safe to call when stopped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

/// The audio device could not be opened or started; `what()` gives the platform's reason.
class AudioInputError : public std::runtime_error {
public:
    explicit AudioInputError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

/// Makes the input of one recording.
using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;

/// The production factory: the sound server's default source through libpulse, on a connection
/// made for each recording. Making an input throws `AudioInputError` when no sound server answers.
AudioInputFactory defaultAudioInputFactory();

/// The threads that wait on the sound server: they make and start inputs and ask for its sources.
/// The server may be slow or hung, so that never happens on the main thread; a pool of their own,
/// so a hung server never holds up other background work.
QThreadPool& audioInputOpeners();

/// The format an input made now would deliver, found on an opener thread; 0 channels when there
/// is no input or no sound server answers. Resumes on the main thread; call it there.
QCoro::Task<AudioFormat> probeInputFormat(AudioInputFactory factory);

} // namespace quorvel
