#pragma once

#include "base/Clock.h"

#include <functional>
#include <set>

namespace quorvel::test {

/// Calls scheduled on a clock on behalf of an owner, forgotten when the owner goes away, so a
/// closed connection's scripted writes never run. A zero delay runs at once: a VirtualClock
/// only runs calls on `advance`, and an undelayed answer must not wait for one.
class PendingCalls {
public:
    explicit PendingCalls(Clock* clock)
        : m_clock(clock) {}
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;
    ~PendingCalls() { cancelAll(); }

    void schedule(Clock::Duration delay, std::function<void()> fn);
    void cancelAll();
    /// Whether no scheduled call is still to run.
    bool isEmpty() const { return m_ids.empty(); }

private:
    Clock* m_clock;
    std::set<Clock::CallId> m_ids;
};

} // namespace quorvel::test
