/*
 * Races a clock callback against the token's cancel callback, and whichever settles done first
 * decides the result.
 */
#include "base/Sleep.h"

#include "base/ResumeOnce.h"

namespace quorvel {

QCoro::Task<bool> sleepFor(Clock* clock, Clock::Duration duration, CancelToken token) {
    if (token.isCancelled())
        co_return false;
    ResumeOnce<bool> done;
    const Clock::CallId call = clock->callAfter(duration, [done]() mutable { done.resolve(true); });
    // Whichever side comes second finds done already settled; its resolve returns false and
    // changes nothing.
    auto registration = token.onCancel([done, clock, call]() mutable {
        clock->cancelCall(call);
        done.resolve(false);
    });
    const bool elapsed = co_await done;
    co_return elapsed;
}

} // namespace quorvel
