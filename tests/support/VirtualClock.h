#pragma once

#include "base/Clock.h"

#include <map>
#include <optional>

namespace quorvel::test {

/// A clock that moves only when the test says so. `advance` runs every call that falls due, in
/// time order, with the clock set to its due time, and lets queued events and coroutines run
/// after each, so a whole flow of waits plays out in virtual time.
///
/// Work that runs in real time beside it (an answer crossing Qt's network thread, a recognizer's
/// worker) takes a moment of real time that a busy machine can stretch to seconds; with
/// `setRealWork` the clock stands still while such work is under way, so a program time-out on
/// this clock measures the program's waits and never how slow the machine was.
class VirtualClock final : public Clock {
public:
    VirtualClock();

    TimePoint now() const override { return m_now; }
    QDateTime currentDateTimeUtc() const override;
    CallId callAfter(Duration delay, std::function<void()> fn) override;
    void cancelCall(CallId id) override;

    void advance(Duration by);
    /// Before each step of `advance` (its start, each call that falls due, its end), lets the
    /// event loop run in real time until `underWay` says no real work is left, for at most
    /// `realWorkBound`; past that the step goes ahead and says so on stderr.
    void setRealWork(std::function<bool()> underWay);
    static constexpr std::chrono::seconds realWorkBound{60};
    /// Runs queued events (posted calls, resumed coroutines) until none are left.
    static void settle();
    /// Sets the wall clock (the monotonic clock is unaffected).
    void setWallTime(const QDateTime& utc);
    std::size_t pendingCalls() const { return m_calls.size(); }
    /// How long until the earliest pending call falls due (zero when one is due now); nothing when
    /// no call is pending.
    std::optional<Duration> untilNextCall() const;

private:
    void letRealWorkEnd();

    TimePoint m_now;
    QDateTime m_wallStart;
    TimePoint m_wallAnchor;
    CallId m_nextId = 0;
    std::multimap<TimePoint, std::pair<CallId, std::function<void()>>> m_calls;
    std::function<bool()> m_realWork;
};

} // namespace quorvel::test
