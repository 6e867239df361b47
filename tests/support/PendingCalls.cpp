#include "support/PendingCalls.h"

namespace quorvel::test {

void PendingCalls::schedule(Clock::Duration delay, std::function<void()> fn) {
    if (delay <= Clock::Duration::zero()) {
        fn();
        return;
    }
    // The id is shared so the callback can remove itself, though the id is only known after
    // callAfter returns.
    auto id = std::make_shared<Clock::CallId>(0);
    *id = m_clock->callAfter(delay, [this, id, fn = std::move(fn)]() {
        // Removed before fn runs, so isEmpty already holds during the last call.
        m_ids.erase(*id);
        fn();
    });
    m_ids.insert(*id);
}

void PendingCalls::cancelAll() {
    for (Clock::CallId id : m_ids)
        m_clock->cancelCall(id);
    m_ids.clear();
}

} // namespace quorvel::test
