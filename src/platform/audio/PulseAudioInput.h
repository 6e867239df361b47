#pragma once

#include "platform/audio/AudioInput.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct pa_stream;

namespace quorvel {

class PulseAudioConnection;

/// `AudioInput` through libpulse (PulseAudio, or PipeWire's PulseAudio service), on a connection
/// of its own whose event loop is the capture thread ("quorvel-capture").
///
/// Making the object connects to the server and picks the source: the one named `sourceName`, or
/// without one the server's default source; when that is an output's monitor (the default of a
/// machine without a microphone), the first source that is not a monitor. A monitor is never
/// recorded: with no other source, or a `sourceName` that names one, there is no input
/// (0 channels). Since every recording makes a new input, a recording works whenever a server is
/// there at its start, whatever happened to the server before (it went away and came back, or
/// started after the program). Without a server, or when it does not answer within `timeout`, the
/// constructor throws `AudioInputError` with a reason that names the sound server.
///
/// Making and starting the input block while the server answers, so they may run on a worker
/// thread; `stop()` and the destructor run on the application's main thread, where the
/// interruption handler is called.
///
/// Samples arrive as 32-bit float, one channel, in the source's own rate: the server mixes a
/// device with more channels down, so memory and the file do not grow with a microphone array.
/// They are gathered into buffers of exactly 1024 frames. Capture that ends without `stop()` (the
/// source was removed, or the server went away) is reported once through the interruption handler
/// on the main thread.
class PulseAudioInput final : public AudioInput {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    explicit PulseAudioInput(const QByteArray& sourceName = {},
                             std::chrono::milliseconds timeout = defaultTimeout);
    ~PulseAudioInput() override;

    AudioFormat format() const override { return m_format; }
    QString deviceName() const override;
    void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

private:
    struct Source;

    // Capture thread, with the loop's lock held.
    static void onStreamState(pa_stream* stream, void* userdata);
    static void onStreamRead(pa_stream* stream, std::size_t bytes, void* userdata);
    void readAvailable();
    void reportInterruption(const QString& reason);
    void closeStream();

    std::chrono::milliseconds m_timeout;
    std::unique_ptr<PulseAudioConnection> m_connection;
    std::unique_ptr<Source> m_source; // null when there is no input
    AudioFormat m_format;
    // Main thread.
    bool m_running = false;
    bool m_interruptionReported = false;
    InterruptionHandler m_onInterrupted;
    // Which start a capture-thread report belongs to (written on the main thread under the lock).
    std::uint64_t m_run = 0;
    QObject m_mainThread; // receives the capture thread's interruption reports

    // Under the loop's lock.
    pa_stream* m_stream = nullptr;
    bool m_stopping = false;
    BufferHandler m_onBuffer;
    std::vector<float> m_pending;
};

} // namespace quorvel
