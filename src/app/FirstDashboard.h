#pragma once

#include "app/WindowRoute.h"
#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace quorvel {

/// The last launch step: whether and when the dashboard opens by itself.
///
///     spawn(FirstDashboard::run(&clock, finalFacts, trayAvailable, [&] { opener.open(); }));
///
/// It waits for `finalFacts` (the facts once the stored session has loaded), and when the window
/// is called for, waits `delay` on `clock` and opens it. A wait that ends early (cancelled) opens
/// it all the same. Main thread.
class FirstDashboard {
public:
    static constexpr std::chrono::milliseconds delay{200};

    static QCoro::Task<> run(Clock* clock, std::function<QCoro::Task<WindowRoute::Facts>()> finalFacts,
                             bool trayAvailable, std::function<void()> open, CancelToken token = {});
};

} // namespace quorvel
