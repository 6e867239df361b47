/*
 * Exercises the coroutine helpers on a virtual clock: cancellable sleeps, linked cancel sources,
 * races against a deadline, one-shot promises, shared single-flight operations and deferred
 * spawning. Each task is started through start(), which runs it via collect() and returns a shared
 * Started record. The test reads that record after moving the clock with advance() or after
 * draining queued work with VirtualClock::settle(). Checks made right after start(), resolve or
 * fail with no settle rely on the task having already run as far as it could. A pendingCalls() of
 * zero confirms that no timer outlived the work.
 */
#include "base/CancelToken.h"
#include "base/Race.h"
#include "base/ResumeOnce.h"
#include "base/SharedOperation.h"
#include "base/Sleep.h"
#include "base/Spawn.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::test::VirtualClock;

namespace {

// Starts a task and records its result once it finishes.
template <typename T>
struct Started {
    // Stays empty until the task returns; it also stays empty when the task throws, which sets
    // threw instead.
    std::optional<T> value;
    bool threw = false;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Started<T>> into) {
    // Every exception, Cancelled included, is absorbed here and recorded as threw, so nothing
    // escapes into the test body.
    try {
        into->value = co_await std::move(task);
    } catch (...) {
        into->threw = true;
    }
}

template <typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task) {
    // The record is shared with the running coroutine, whose copied parameter keeps it alive after
    // start() returns; the task handle from collect() is not kept.
    auto result = std::make_shared<Started<T>>();
    collect(std::move(task), result);
    return result;
}

QCoro::Task<int> valueAfter(Clock* clock, Clock::Duration delay, int value, CancelToken token,
                            std::shared_ptr<bool> sawCancel) {
    // sleepFor yields false when the token ends the sleep early; the work then records that it saw
    // the cancel and throws Cancelled, so a race can be checked for having stopped its work.
    const bool full = co_await sleepFor(clock, delay, token);
    if (!full) {
        *sawCancel = true;
        throw Cancelled();
    }
    co_return value;
}

} // namespace

TEST(Sleep, EndsAfterItsTimeOrEarlyOnCancel) {
    VirtualClock clock;
    CancelSource source;
    auto whole = start(sleepFor(&clock, 100ms));
    auto cancelled = start(sleepFor(&clock, 100ms, source.token()));
    // At 99ms neither sleep has reached its 100ms deadline.
    clock.advance(99ms);
    EXPECT_FALSE(whole->value);
    source.cancel();
    // The cancelled sleep finishes only after settle(), with false; the whole one still waits for
    // its last millisecond.
    VirtualClock::settle();
    ASSERT_TRUE(cancelled->value);
    EXPECT_FALSE(*cancelled->value);
    clock.advance(1ms);
    ASSERT_TRUE(whole->value);
    EXPECT_TRUE(*whole->value);
    // No timer remains, so the cancelled sleep also dropped its own.
    EXPECT_EQ(clock.pendingCalls(), 0u);

    CancelSource already;
    already.cancel();
    // A token cancelled beforehand ends even an hour-long sleep at once with false, with no clock
    // advance or settle.
    auto atOnce = start(sleepFor(&clock, 1h, already.token()));
    ASSERT_TRUE(atOnce->value);
    EXPECT_FALSE(*atOnce->value);
}

TEST(CancelSource, LinkedSourceFollowsItsParent) {
    CancelSource parent;
    CancelSource child = CancelSource::linkedTo(parent.token());
    CancelSource sibling = CancelSource::linkedTo(parent.token());
    // Cancelling one linked child touches neither its parent nor its sibling; only the parent's
    // cancel flows down.
    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_THROW(child.token().throwIfCancelled(), Cancelled);
}

TEST(Race, WorkThatFinishesFirstWinsAndTheTimerStops) {
    VirtualClock clock;
    auto sawCancel = std::make_shared<bool>(false);
    // race yields an optional that is empty on time-out, and Started wraps it again, hence the
    // double dereference below.
    auto result = start(race<int>(&clock, 5s, {}, [&](CancelToken token) {
        return valueAfter(&clock, 1s, 42, token, sawCancel);
    }));
    clock.advance(1s);
    ASSERT_TRUE(result->value);
    EXPECT_EQ(**result->value, 42);
    // The 5s deadline timer is gone once the work wins.
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(Race, TimeOutCancelsAndAwaitsTheWork) {
    VirtualClock clock;
    auto sawCancel = std::make_shared<bool>(false);
    auto result = start(race<int>(&clock, 5s, {}, [&](CancelToken token) {
        return valueAfter(&clock, 60s, 42, token, sawCancel);
    }));
    // At 4999ms the race is still open; one more millisecond reaches the 5s deadline.
    clock.advance(4999ms);
    EXPECT_FALSE(result->value);
    clock.advance(1ms);
    ASSERT_TRUE(result->value);
    // A time-out gives an empty optional rather than an exception, and by then the work has seen
    // the cancel and released its 60s timer.
    EXPECT_FALSE(result->value->has_value());
    EXPECT_TRUE(*sawCancel);
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(Race, ErrorsOfTheWorkPassThroughAndOuterCancelReachesIt) {
    VirtualClock clock;
    auto failing = start(race<int>(&clock, 5s, {}, [](CancelToken) -> QCoro::Task<int> {
        // The throw happens before any suspension; it comes out of race as an exception once
        // settle() runs.
        throw std::runtime_error("boom");
        co_return 0;
    }));
    VirtualClock::settle();
    EXPECT_TRUE(failing->threw);

    CancelSource outer;
    auto sawCancel = std::make_shared<bool>(false);
    auto cancelled = start(race<int>(&clock, 5s, outer.token(), [&](CancelToken token) {
        return valueAfter(&clock, 60s, 1, token, sawCancel);
    }));
    // An outer cancel makes the race itself throw and is passed on to the work's token.
    outer.cancel();
    VirtualClock::settle();
    EXPECT_TRUE(cancelled->threw);
    EXPECT_TRUE(*sawCancel);
}

TEST(ResumeOnce, SettlesOnceAndWakesEveryWaiter) {
    ResumeOnce<int> promise;
    // The promise is passed by value into each coroutine; the copies share one state, since
    // resolving the original wakes both waiters.
    auto first = start([](ResumeOnce<int> p) -> QCoro::Task<int> { co_return co_await p; }(promise));
    auto second = start([](ResumeOnce<int> p) -> QCoro::Task<int> { co_return co_await p; }(promise));
    // Only the first settlement counts: later resolve or fail calls return false and change
    // nothing.
    EXPECT_TRUE(promise.resolve(7));
    EXPECT_FALSE(promise.resolve(8));
    EXPECT_FALSE(promise.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(second->value, 7);
    // A waiter that arrives after settlement gets the stored value at once.
    auto late = start([](ResumeOnce<int> p) -> QCoro::Task<int> { co_return co_await p; }(promise));
    EXPECT_EQ(late->value, 7);
}

TEST(SharedOperation, ConcurrentCallersShareOneRun) {
    VirtualClock clock;
    SharedOperation<int> operation;
    int runs = 0;
    auto make = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await sleepFor(&clock, 100ms);
        co_return runs * 10;
    };
    // Three callers made while a run is pending all join it, so make runs once and each gets runs
    // * 10 = 10.
    auto a = start(operation.run(make));
    auto b = start(operation.run(make));
    auto c = start(operation.run(make));
    EXPECT_TRUE(operation.isRunning());
    clock.advance(100ms);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a->value, 10);
    EXPECT_EQ(b->value, 10);
    EXPECT_EQ(c->value, 10);
    EXPECT_FALSE(operation.isRunning());

    // Once finished the operation is idle, so a new call starts a fresh run: runs becomes 2 and
    // the value 20.
    auto again = start(operation.run(make));
    clock.advance(100ms);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(again->value, 20);
}

TEST(SharedOperation, AFailureReachesEveryCaller) {
    SharedOperation<int> operation;
    ResumeOnce<int> gate;
    auto make = [gate]() -> QCoro::Task<int> { co_return co_await gate; };
    auto a = start(operation.run(make));
    auto b = start(operation.run(make));
    // Failing the gate rejects the shared run; both callers see the exception at once, and the
    // operation is idle again.
    gate.fail(std::make_exception_ptr(std::runtime_error("refresh failed")));
    EXPECT_TRUE(a->threw);
    EXPECT_TRUE(b->threw);
    EXPECT_FALSE(operation.isRunning());
}

TEST(Spawn, StartsOnTheLoopAndSwallowsErrors) {
    int steps = 0;
    spawn([&]() -> QCoro::Task<> {
        ++steps;
        co_return;
    });
    spawn([&]() -> QCoro::Task<> {
        ++steps;
        throw std::runtime_error("logged, not thrown");
        co_return;
    }, QStringLiteral("failing task"));
    spawn([]() -> QCoro::Task<> {
        throw Cancelled();
        co_return;
    });
    // spawn defers its work: no body has run until the queued work is settled.
    EXPECT_EQ(steps, 0);
    VirtualClock::settle();
    // The throwing task counts its step before throwing and the Cancelled one counts none; neither
    // error escapes spawn.
    EXPECT_EQ(steps, 2);
}

TEST(Sleep, CancelFromInsideAResumedCoroutineChain) {
    VirtualClock clock;
    CancelSource source;
    auto sleeper = start(sleepFor(&clock, 10s, source.token()));
    // The source is copied into the coroutine; cancelling that copy still ends the sleep, so
    // copies share one cancel state.
    auto canceller = start([](Clock* c, CancelSource s) -> QCoro::Task<int> {
        co_await sleepFor(c, 1s);
        s.cancel();
        co_return 1;
    }(&clock, source));
    // One advance resumes the canceller, whose cancel wakes the sleeper early within the same
    // advance, with false.
    clock.advance(1s);
    EXPECT_EQ(canceller->value, 1);
    ASSERT_TRUE(sleeper->value);
    EXPECT_FALSE(*sleeper->value);
}
