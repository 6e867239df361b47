#pragma once

#include "platform/x11/KeySynthesizer.h"

#include "base/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace quorvel {

/// The one wait every key this program sends makes first: polling on a clock, without holding up
/// the event loop, until nothing keeps keys from the window in front (`KeySynthesizer::Hindrance`).
/// A grab or a finger on a key to be pressed is waited for up to `grabWait`, a drag up to
/// `dragWait`, each counted from the wait's start.
///
///     const WayWait wait{grabWait, dragWait, poll};
///     if (co_await wait.clear(clock, look, goOn, clock->now()) == KeySynthesizer::Hindrance::none)
///         ... send the keys ...
///
/// Main thread; `clock` must outlive the wait.
struct WayWait {
    std::chrono::milliseconds grabWait{30000};
    std::chrono::milliseconds dragWait{3000};
    std::chrono::milliseconds poll{15};

    /// Waits from `since` until `look` finds the way clear, a hindrance outlasts its bound, or
    /// `goOn` says no (asked after each look and each poll); what still stands in the way then.
    QCoro::Task<KeySynthesizer::Hindrance> clear(Clock* clock,
                                                 std::function<KeySynthesizer::Hindrance()> look,
                                                 std::function<bool()> goOn, Clock::TimePoint since) const;
};

} // namespace quorvel
