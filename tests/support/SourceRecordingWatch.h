#pragma once

#include <QByteArray>

#include <atomic>

struct pa_context;
struct pa_source_info;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace quorvel::test {

/// Follows, in the sound server's own word, whether anybody records from one source: the source
/// whose device is `devicePath` (a pipe source's FIFO) is running. A pipe source reads its FIFO
/// only while it runs, so this tells a source nobody records from a server that is merely slow
/// to read (a loaded machine), which the FIFO alone cannot.
///
///     SourceRecordingWatch watch(fifoPath);
///     if (watch.isRecorded()) ...      // false until the server has said so
///
/// Keeps one connection on a thread of its own, made again while the server is away; the answer
/// is false whenever it is not known. `isRecorded` may be called from any thread.
class SourceRecordingWatch {
public:
    explicit SourceRecordingWatch(QByteArray devicePath);
    ~SourceRecordingWatch();
    SourceRecordingWatch(const SourceRecordingWatch&) = delete;
    SourceRecordingWatch& operator=(const SourceRecordingWatch&) = delete;

    bool isRecorded() const { return m_recorded.load(); }

private:
    // All below run on the loop's thread, or with its lock held.
    void connect();
    void retryLater();
    void askState();
    static void onContextState(pa_context* context, void* userdata);
    static void onSource(pa_context* context, const pa_source_info* info, int last, void* userdata);

    const QByteArray m_devicePath;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    bool m_found = false; // while the sources are listed
    std::atomic<bool> m_recorded{false};
};

} // namespace quorvel::test
