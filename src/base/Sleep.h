#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>

namespace quorvel {

/// Waits `duration` on `clock`'s monotonic time. Ends early, returning false, when `token` is
/// cancelled (at once if it already is); returns true when the whole time has passed.
/// Never throws. `clock` must outlive the wait.
QCoro::Task<bool> sleepFor(Clock* clock, Clock::Duration duration, CancelToken token = {});

} // namespace quorvel
