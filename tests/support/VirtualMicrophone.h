#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::test {

class SourceRecordingWatch;

/// The microphone of the desktop session (scripts/desktop-session): a PulseAudio pipe source fed
/// through a FIFO. Samples are 16-bit signed little-endian, interleaved, in the session's rate and
/// channel count (`format()`).
///
///     VirtualMicrophone mic;
///     if (!mic.isAvailable()) GTEST_SKIP() << mic.unavailableReason();
///     recorder.start();                 // start recording first: see below
///     mic.play(mic.speech("hello world", 130));
///     mic.playSilence(500ms);
///     ASSERT_TRUE(mic.waitUntilPlayed(10s));
///
/// A background thread writes the queued samples at real-time pace. The pipe source passes on only
/// what is written, and its writer blocks while nobody records, so start the recorder before
/// playing; audio queued while nobody records waits in the queue. Construction and destruction
/// drain audio a previous test left in the FIFO. Not copyable; the methods may be called from any
/// thread.
///
/// Live mode (`setLive(true)`) plays the microphone of a real room instead: silence goes out in
/// real time whenever nothing is queued, whether or not anybody records, and while nobody records
/// (as the sound server says) sound still unread one slice (10 ms) after it was written is
/// dropped, as a real microphone loses what nobody records. A recording that starts later so gets
/// only what was written since its start, or at most one slice earlier, never a backlog. While a
/// recording runs nothing is dropped, however late a loaded server reads it.
class VirtualMicrophone {
public:
    struct Format {
        int sampleRate = 0;
        int channelCount = 0;
    };

    VirtualMicrophone();
    ~VirtualMicrophone();
    VirtualMicrophone(const VirtualMicrophone&) = delete;
    VirtualMicrophone& operator=(const VirtualMicrophone&) = delete;

    /// False outside a desktop session (no QUORVEL_TEST_MIC_FIFO, or an unsupported format).
    bool isAvailable() const { return m_available; }
    QString unavailableReason() const { return m_unavailableReason; }
    Format format() const { return m_format; }

    /// Queues interleaved samples after whatever is queued.
    void play(std::vector<std::int16_t> samples);
    /// Queues digital silence of the given length.
    void playSilence(std::chrono::milliseconds length);
    /// Blocks until every queued sample has been written to the FIFO, or the time-out passes.
    bool waitUntilPlayed(std::chrono::milliseconds timeout);
    /// Drops queued samples that were not written yet.
    void clearQueue();
    /// Turns live mode (see above) on or off.
    void setLive(bool live);
    /// In live mode: whether the sound server has said that a recording of the microphone runs.
    bool isRecorded() const;

    /// Speech made with espeak-ng at the given rate, resampled with sox to the microphone's format.
    /// Empty when either tool fails.
    std::vector<std::int16_t> speech(const QString& text, int wordsPerMinute = 130) const;

    /// Reads and discards whatever waits in the FIFO.
    void drainFifo() const;

private:
    void run();

    QString m_fifoPath;
    Format m_format;
    bool m_available = false;
    QString m_unavailableReason;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::int16_t> m_queue;
    bool m_writing = false;
    bool m_live = false;
    std::unique_ptr<SourceRecordingWatch> m_recordingWatch; // made when live mode is first turned on
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace quorvel::test
