/*
 * Checks when FirstDashboard::run opens the dashboard at launch, driven by a virtual clock:
 * LaunchRun hands the run its facts through a coroutine, counts each open call and lets the test
 * move time by hand. The window opens once, after 200 ms, unless the user is onboarded with a key
 * or a session and a tray exists; a cancelled wait opens it at once.
 */
#include "app/FirstDashboard.h"

#include "base/Spawn.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

QCoro::Task<WindowRoute::Facts> factsOf(WindowRoute::Facts facts) {
    co_return facts;
}

struct LaunchRun {
    VirtualClock clock;
    int opened = 0;

    void start(WindowRoute::Facts facts, bool tray = true, CancelToken token = {}) {
        std::function<QCoro::Task<WindowRoute::Facts>()> finalFacts = [facts] { return factsOf(facts); };
        std::function<void()> open = [this] { ++opened; };
        spawnNow([this, finalFacts, open, tray, token] {
            return FirstDashboard::run(&clock, finalFacts, tray, open, token);
        });
        // After settle, a run that needs no clock time has already finished: the cancelled case
        // below checks the count right after start.
        VirtualClock::settle();
    }
};

// 199 ms leaves it shut, the next millisecond opens it, and ten more seconds never open it a
// second time.
TEST(FirstDashboardTest, OpensAfterTwoHundredMillisecondsWhenCalledFor) {
    LaunchRun run;
    run.start({false, false, false, false});
    run.clock.advance(199ms);
    EXPECT_EQ(run.opened, 0);
    run.clock.advance(1ms);
    EXPECT_EQ(run.opened, 1);
    run.clock.advance(10s);
    EXPECT_EQ(run.opened, 1);
}

TEST(FirstDashboardTest, StaysClosedWhenOnboardedWithKeyOrSession) {
    for (const WindowRoute::Facts facts :
         {WindowRoute::Facts{true, false, true, false}, WindowRoute::Facts{false, true, true, false}}) {
        LaunchRun run;
        run.start(facts);
        run.clock.advance(1s);
        EXPECT_EQ(run.opened, 0);
    }
}

TEST(FirstDashboardTest, OpensWithoutTrayEvenWhenReady) {
    LaunchRun run;
    run.start({true, true, true, false}, false);
    run.clock.advance(200ms);
    EXPECT_EQ(run.opened, 1);
}

TEST(FirstDashboardTest, AFailedWaitStillOpens) {
    CancelSource cancel;
    cancel.cancel();
    LaunchRun run;
    run.start({false, false, true, false}, true, cancel.token());
    EXPECT_EQ(run.opened, 1);
}

} // namespace
} // namespace quorvel::test
