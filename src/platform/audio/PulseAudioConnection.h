#pragma once

#include <QString>

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

/// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service), with an
/// event loop on a thread of its own. Internal to the audio backend.
///
///     PulseAudioConnection connection("quorvel-capture", 2s);   // throws AudioInputError
///     PulseAudioConnection::Locker locked(connection);
///     const auto name = connection.defaultSourceName(deadline);
///
/// Each connection is new: nothing of an earlier connection (a server that went away, or was not
/// there yet) carries over. The constructor and `Locker` are called without the loop's lock;
/// every other method needs it held, and never from the loop's thread. Callbacks of the context
/// and of streams made on it run on the loop's thread with the lock held; they wake a waiting
/// caller through `signal()`.
class PulseAudioConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    struct Source {
        QString name;
        pa_sample_spec sampleFormat{};
        pa_channel_map channelMap{};
        bool isMonitor = false;
    };

    /// Connects, never starting a server. Throws `AudioInputError` with a reason that names the
    /// sound server when none is there or it does not answer within `timeout`.
    PulseAudioConnection(const char* threadName, std::chrono::milliseconds timeout);
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    /// Holds the loop's lock while it lives.
    class Locker {
    public:
        explicit Locker(PulseAudioConnection& connection);
        ~Locker();
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    pa_context* context() const { return m_context; }
    /// The server is still connected.
    bool isConnected() const;
    /// Why the connection failed, in the server's words ("Connection terminated").
    QString lastError() const;

    /// Waits until `done()` or `deadline`, waking whenever a callback calls `signal()`; returns
    /// `done()`.
    bool waitUntil(const std::function<bool()>& done, Deadline deadline);
    /// Wakes `waitUntil`; for callbacks on the loop's thread.
    void signal();

    // The questions below answer only what the server said. One it leaves unanswered by
    // `deadline`, or a server that goes away meanwhile, throws `AudioInputError` naming the sound
    // server, never "no source": the user is then not sent looking for a microphone.

    /// The server's default source; nothing when it has none.
    std::optional<QString> defaultSourceName(Deadline deadline);
    /// The source of that name; nothing when there is none.
    std::optional<Source> source(const QString& name, Deadline deadline);
    /// Every source, monitors included.
    std::vector<Source> sources(Deadline deadline);
    /// The first source that is not an output's monitor (told apart by the server's record, not by
    /// name, so a source remapped over a monitor counts); nothing when there is none.
    std::optional<Source> firstMicrophone(Deadline deadline);

    /// "Could not connect to the sound server (PulseAudio): <detail>".
    static QString connectionError(const QString& detail);
    /// "The sound server (PulseAudio) went away: <detail>".
    static QString wentAwayError(const QString& detail);

private:
    static void onContextState(pa_context* context, void* userdata);
    /// Waits for `operation` and lets it go; throws when the server did not answer it.
    void finish(pa_operation* operation, Deadline deadline);
    void close();

    std::chrono::milliseconds m_timeout;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace quorvel
