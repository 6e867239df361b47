/*
 * Holds one libpulse connection: a threaded main loop running its own event thread, and a context
 * connected to the sound server. The constructor connects and waits within a time-out for the
 * context to become ready; on failure it tears down and throws AudioInputError. Each query sends a
 * request whose callback fills a Query on the caller's stack and signals the loop. finish waits
 * for that answer with waitUntil, whose timer event bounds each wait by a deadline. Locker takes
 * the loop lock, which waitUntil needs held while it waits.
 */
#include "platform/audio/PulseAudioConnection.h"

#include "platform/audio/AudioInput.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>

namespace quorvel {

namespace {

// True when the context is ready, or in a failed or terminated state: the two ends of connecting.
bool settled(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

PulseAudioConnection::Source describe(const pa_source_info& info) {
    PulseAudioConnection::Source source;
    source.name = QString::fromUtf8(info.name);
    source.sampleFormat = info.sample_spec;
    source.channelMap = info.channel_map;
    // A source that monitors a sink has a valid monitor_of_sink index.
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    return source;
}

/// What a query's callbacks fill in, and the connection to wake when they do.
template <typename Result> struct Query {
    // Signalled by the callback so that a waiting finish rechecks the operation.
    PulseAudioConnection* connection;
    Result result{};
};

} // namespace

PulseAudioConnection::PulseAudioConnection(const char* threadName, std::chrono::milliseconds timeout)
    : m_timeout(timeout) {
    // One deadline covers the whole connection, so the final wait gets only what is left of
    // timeout.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        throw AudioInputError(connectionError(QStringLiteral("out of memory")));
    pa_threaded_mainloop_set_name(m_loop, threadName);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Quorvel");
    if (!m_context) {
        // A constructor that throws runs no destructor, so each failure closes what was made
        // before throwing.
        close();
        throw AudioInputError(connectionError(QStringLiteral("out of memory")));
    }
    pa_context_set_state_callback(m_context, onContextState, this);
    // NOAUTOSPAWN: recording never starts a sound server of its own; without one it says so.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // The reason is read before close, which drops the context that lastError reads from.
        const QString reason = lastError();
        close();
        throw AudioInputError(connectionError(reason));
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        close();
        throw AudioInputError(connectionError(QStringLiteral("its event thread did not start")));
    }
    QString failure;
    {
        Locker locked(*this);
        // The state callback signals on every change. The wait ends when connecting settles or the
        // deadline passes.
        if (!waitUntil([this] { return settled(pa_context_get_state(m_context)); }, deadline)) {
            failure = QStringLiteral("no answer within %1 ms").arg(timeout.count());
        } else if (!isConnected()) {
            failure = lastError();
        }
    }
    if (!failure.isEmpty()) {
        close();
        throw AudioInputError(connectionError(failure));
    }
}

PulseAudioConnection::~PulseAudioConnection() {
    close();
}

void PulseAudioConnection::close() {
    if (m_context) {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
        // The callback is removed first, so disconnecting does not signal into this object while
        // it is torn down.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
        // The lock is released before stopping, since pa_threaded_mainloop_stop must not be called
        // with it held.
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    if (m_loop) {
        // Stopping a loop that never started is harmless.
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

PulseAudioConnection::Locker::Locker(PulseAudioConnection& connection)
    : m_loop(connection.m_loop) {
    pa_threaded_mainloop_lock(m_loop);
}

PulseAudioConnection::Locker::~Locker() {
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudioConnection::onContextState(pa_context*, void* userdata) {
    // Only wakes the waiter; the waiting predicate reads the state itself.
    static_cast<PulseAudioConnection*>(userdata)->signal();
}

bool PulseAudioConnection::isConnected() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseAudioConnection::lastError() const {
    // Without a context there is no errno to read, so the text for PA_ERR_UNKNOWN is given.
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

QString PulseAudioConnection::connectionError(const QString& detail) {
    return QStringLiteral("Could not connect to the sound server (PulseAudio): ") + detail;
}

QString PulseAudioConnection::wentAwayError(const QString& detail) {
    return QStringLiteral("The sound server (PulseAudio) went away: ") + detail;
}

void PulseAudioConnection::signal() {
    // A second argument of 0 means signalling does not wait for the waiter to accept.
    pa_threaded_mainloop_signal(m_loop, 0);
}

bool PulseAudioConnection::waitUntil(const std::function<bool()>& done, Deadline deadline) {
    if (done())
        return true;
    struct Timer {
        PulseAudioConnection* connection;
        bool expired = false;
    } timer{this};
    // The time left is clamped at zero, so a deadline already passed fires at once. For example, a
    // 300 ms deadline with 120 ms spent gives 180000 µs.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        std::max(deadline - std::chrono::steady_clock::now(), Deadline::duration::zero()));
    pa_time_event* event = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(left.count()),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* timer = static_cast<Timer*>(userdata);
            timer->expired = true;
            timer->connection->signal();
        },
        &timer);
    // Without a timer it returns at once rather than wait with no bound.
    if (!event)
        return false;
    // pa_threaded_mainloop_wait releases the lock while asleep and wakes on any signal, so the
    // predicate is checked after every wake.
    while (!done() && !timer.expired)
        pa_threaded_mainloop_wait(m_loop);
    // The event is freed before returning because its callback points at timer on this stack
    // frame.
    pa_threaded_mainloop_get_api(m_loop)->time_free(event);
    // Checked once more, so a condition met just as the timer fired still counts as done.
    return done();
}

void PulseAudioConnection::finish(pa_operation* operation, Deadline deadline) {
    // No operation: the context is no longer connected.
    if (!operation)
        throw AudioInputError(wentAwayError(lastError()));
    waitUntil(
        [this, operation] {
            return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !isConnected();
        },
        deadline);
    const pa_operation_state_t state = pa_operation_get_state(operation);
    // A still-running operation is cancelled, so its callback never writes to a Query that is gone
    // once the caller returns.
    if (state == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (state == PA_OPERATION_DONE)
        return;
    // A lost connection cancels what was asked on it.
    if (!isConnected())
        throw AudioInputError(wentAwayError(lastError()));
    // The operation ended without completing while the connection stayed up; a time-out ends here.
    throw AudioInputError(
        QStringLiteral("The sound server (PulseAudio) did not answer within %1 ms").arg(m_timeout.count()));
}

std::optional<QString> PulseAudioConnection::defaultSourceName(Deadline deadline) {
    Query<std::optional<QString>> query{this};
    finish(pa_context_get_server_info(
               m_context,
               [](pa_context*, const pa_server_info* info, void* userdata) {
                   auto* query = static_cast<Query<std::optional<QString>>*>(userdata);
                   // A missing or empty default name yields nothing.
                   if (info && info->default_source_name && *info->default_source_name)
                       query->result = QString::fromUtf8(info->default_source_name);
                   query->connection->signal();
               },
               &query),
           deadline);
    return query.result;
}

std::optional<PulseAudioConnection::Source> PulseAudioConnection::source(const QString& name,
                                                                         Deadline deadline) {
    Query<std::optional<Source>> query{this};
    const QByteArray utf8 = name.toUtf8();
    finish(pa_context_get_source_info_by_name(
               m_context, utf8.constData(),
               [](pa_context*, const pa_source_info* info, int, void* userdata) {
                   auto* query = static_cast<Query<std::optional<Source>>*>(userdata);
                   if (info)
                       query->result = describe(*info);
                   query->connection->signal();
               },
               &query),
           deadline);
    return query.result;
}

std::vector<PulseAudioConnection::Source> PulseAudioConnection::sources(Deadline deadline) {
    Query<std::vector<Source>> query{this};
    finish(pa_context_get_source_info_list(
               m_context,
               [](pa_context*, const pa_source_info* info, int, void* userdata) {
                   auto* query = static_cast<Query<std::vector<Source>>*>(userdata);
                   // Called once per source and once more with null at the end; only real entries
                   // are kept.
                   if (info)
                       query->result.push_back(describe(*info));
                   query->connection->signal();
               },
               &query),
           deadline);
    return query.result;
}

std::optional<PulseAudioConnection::Source> PulseAudioConnection::firstMicrophone(Deadline deadline) {
    // Picks the first source, in the server's listing order, that is not a sink's monitor and has
    // a channel count and rate above zero.
    for (Source& source : sources(deadline))
        if (!source.isMonitor && source.sampleFormat.channels > 0 && source.sampleFormat.rate > 0)
            return std::move(source);
    return std::nullopt;
}

} // namespace quorvel
