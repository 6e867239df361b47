#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvel {

/// The time source of every wait and time stamp, so tests can advance time instead of sleeping.
///
/// Usage: services take a `Clock*` in their constructor (default `&Clock::system()`) and wait with
/// `sleepFor(clock, d, token)`. Main thread only: callbacks run on the main thread's event loop.
class Clock {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    using CallId = std::uint64_t;

    virtual ~Clock() = default;

    /// Monotonic time, for durations and time-outs.
    virtual TimePoint now() const = 0;
    /// Wall-clock time in UTC, for time stamps and ages of records and files.
    virtual QDateTime currentDateTimeUtc() const = 0;
    /// Calls `fn` once `delay` has passed on the monotonic clock. Returns an id for `cancelCall`.
    virtual CallId callAfter(Duration delay, std::function<void()> fn) = 0;
    /// Forgets a call that has not run yet; unknown or finished ids are ignored.
    virtual void cancelCall(CallId id) = 0;

    /// Whole milliseconds from `start` to now, truncated.
    qint64 millisecondsSince(TimePoint start) const;

    /// The real clock (steady_clock and QTimer).
    static Clock& system();
};

} // namespace quorvel
