#include "app/FirstDashboard.h"

#include "base/Sleep.h"

namespace quorvel {

QCoro::Task<> FirstDashboard::run(Clock* clock, std::function<QCoro::Task<WindowRoute::Facts>()> finalFacts,
                                  bool trayAvailable, std::function<void()> open, CancelToken token) {
    const WindowRoute::Facts facts = co_await finalFacts();
    if (!WindowRoute::opensDashboardAtLaunch(facts, trayAvailable))
        co_return;
    // The result of the wait does not matter: the user must get a window either way.
    co_await sleepFor(clock, delay, token);
    open();
}

} // namespace quorvel
