// Starting the shortcut listener once onboarding is complete and the session allows global keys,
// with its retries.
#include "core/DictationFixture.h"

#include "platform/SettingsKeys.h"
#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/EventTap.h"
#include "platform/x11/InputCapabilities.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"

#include <deque>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

/// A tap whose starts succeed or fail as scripted; posted work runs at once.
class ScriptedEventTap final : public EventTap {
public:
    // The clock is borrowed, not owned: clock() hands it back to the HotkeyManager, so the
    // fixture's clock must outlive this tap.
    explicit ScriptedEventTap(Clock* clock)
        : m_clock(clock) {}
    // Each start() takes the front result, but the last one is never popped and repeats. {false,
    // true} fails once and then succeeds on every later start. {false} fails on every retry. An
    // empty queue also fails.
    std::deque<bool> startResults;
    int starts = 0;
    bool start(Handler*) override {
        ++starts;
        const bool ok = startResults.empty() ? false : startResults.front();
        // The size check keeps the final entry in place, so a script of one value answers every
        // start after the first the same way.
        if (!startResults.empty() && startResults.size() > 1)
            startResults.pop_front();
        m_running = ok;
        return ok;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    // The reason is empty only while running, so a failed or stopped tap always reports why it is
    // unavailable.
    QString unavailableReason() const override { return m_running ? QString() : QStringLiteral("scripted"); }
    // Work posted while running runs at once, inside the caller. Work posted to a stopped tap is
    // dropped and never runs later.
    void post(std::function<void()> fn) override {
        if (m_running)
            fn();
    }
    Clock& clock() override { return *m_clock; }
    // Grab requests are not recorded. Every request gets back an empty vector.
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>&) override { return {}; }
    void sendMaskingKey() override {}

private:
    Clock* m_clock;
    bool m_running = false;
};

// One object answers all three checks, which is why SetUp passes &session three times. Flipping
// globalKeys or synthesis mid-test changes what the next permission check sees. The microphone is
// always available and the model always loads.
class SessionCapabilities final : public InputCapabilities, public MicrophoneCheck, public SpeechModelCheck {
public:
    bool synthesis = true;
    bool globalKeys = true;
    // Turning synthesis off makes the capability report "no XTest" as its reason. Turning
    // globalKeys off does the same with "no XI2".
    Capability keySynthesis() override {
        return {synthesis, synthesis ? QString() : QStringLiteral("no XTest")};
    }
    Capability globalKeyEvents() override {
        return {globalKeys, globalKeys ? QString() : QStringLiteral("no XI2")};
    }
    QCoro::Task<bool> inputDeviceAvailable() override { co_return true; }
    bool modelLoads() override { return true; }
};

class SetupTest : public DictationFixture {
public:
    // The tap's ownership moves into the HotkeyManager. eventTap keeps a raw pointer so tests can
    // rescript starts, and it stays valid only while hotkeys is alive. The fixture's hotkeyManager
    // and permissionsManager pointers borrow from the unique_ptrs held here.
    void SetUp() override {
        DictationFixture::SetUp();
        auto tap = std::make_unique<ScriptedEventTap>(&clock);
        eventTap = tap.get();
        hotkeys = std::make_unique<HotkeyManager>(std::move(tap));
        permissions = std::make_unique<PermissionsManager>(&session, &session, &session, nullptr, &clock);
        hotkeyManager = hotkeys.get();
        permissionsManager = permissions.get();
        // Each showInDock value the state applies is appended to policies. Tests compare the whole
        // list to check how many times it was applied and with what value.
        applyActivationPolicy = [this](bool showInDock) { policies << showInDock; };
    }
    // The fixture tears down first and hotkeys is reset afterwards. The manager and the tap it
    // owns therefore outlive whatever DictationFixture::TearDown destroys.
    void TearDown() override {
        DictationFixture::TearDown();
        hotkeys.reset();
    }

    SessionCapabilities session;
    ScriptedEventTap* eventTap = nullptr;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<PermissionsManager> permissions;
    QList<bool> policies;

    // Onboarding is marked complete and the tap is scripted before makeState() and setup(). The
    // state then reads the flag, and the first start already sees the script.
    void completeAndStart(std::deque<bool> results) {
        defaults->setValue(SettingsKeys::isOnboardingComplete, true);
        eventTap->startResults = std::move(results);
        makeState();
        state->setup();
    }
};

// Before onboarding, setup() applies the stored dock policy (false) exactly once. No start is
// tried within 3 s and no pre-warm happens.
TEST_F(SetupTest, BeforeOnboardingOnlyTheActivationPolicyIsApplied) {
    defaults->setValue(SettingsKeys::showInDock, false);
    makeState();
    state->setup();
    drive(3s);
    EXPECT_EQ(policies, QList<bool>{false});
    EXPECT_EQ(eventTap->starts, 0);
    EXPECT_EQ(speech->preWarmCalls, 0);
}

// The migration of a hands-free binding still on the earlier default runs even before onboarding.
// It rewrites the store to today's defaults and sets the migrated flag.
TEST_F(SetupTest, SetUpMovesAStoredHandsFreeBindingOffTheEarlierDefaultBeforeOnboarding) {
    HotkeyBindingStore stored = HotkeyBindingStore::defaults();
    stored.bindings[HotkeyAction::handsFree].configs = {HotkeyBindingStore::earlierHandsFreeDefault()};
    stored.save(*defaults);
    makeState();
    state->setup();
    EXPECT_EQ(HotkeyBindingStore::load(*defaults), HotkeyBindingStore::defaults());
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::handsFreeDefaultMigrated));
}

// Without global key events, setup() never calls start() and shows no error. Over 5 s it logs the
// waiting line at least twice, which shows it keeps retrying.
TEST_F(SetupTest, MissingInputMonitoringWaitsWithoutAMessage) {
    defaults->setValue(SettingsKeys::isOnboardingComplete, true);
    session.globalKeys = false;
    makeState();
    state->setup();
    drive(5s);
    EXPECT_EQ(eventTap->starts, 0);
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_GE(lines.count(QStringLiteral("[AppState] startHotkeysIfReady() — waiting for permissions.")), 2);

    // The grant arrives while the application runs: the next retry starts the listener.
    session.globalKeys = true;
    // Scripting a successful start before the grant is noticed means the first retry after the
    // grant enables the listener within 3 s.
    eventTap->startResults = {true};
    ASSERT_TRUE(driveUntil([this] { return hotkeys->isEnabled(); }, 3s));
}

// The first start fails and the retry succeeds. Only after that are the bindings migrated and the
// speech engine pre-warmed once. The extra 100 ms lets that post-start work finish.
TEST_F(SetupTest, AStartThatFailsIsRetriedAndThenLoadsTheBindingsAndPreWarms) {
    completeAndStart({false, true});
    ASSERT_TRUE(driveUntil([this] { return hotkeys->isEnabled(); }, 5s));
    drive(100ms);
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::hotkeyBindingsMigrated));
    EXPECT_EQ(speech->preWarmCalls, 1);
}

// With {false} every retry fails. Within 10 s the state gives up with a user-facing message, and
// the listener stays disabled.
TEST_F(SetupTest, AListenerThatNeverStartsSaysSo) {
    completeAndStart({false});
    ASSERT_TRUE(driveUntil([this] { return state->errorMessage().has_value(); }, 10s));
    EXPECT_EQ(state->errorMessage(),
              QStringLiteral("Failed to start hotkey listener. Try restarting the app."));
    EXPECT_FALSE(hotkeys->isEnabled());
}

// completeOnboarding() starts the listener without any driving of the clock. It stores the flag,
// deletes the saved onboarding step and logs the permissions line. A second call emits no second
// change signal.
TEST_F(SetupTest, CompletingOnboardingStoresItAndStartsTheListener) {
    defaults->setValue(SettingsKeys::onboardingStep, 7);
    eventTap->startResults = {true};
    makeState();
    QSignalSpy completed(state.get(), &AppState::isOnboardingCompleteChanged);
    state->completeOnboarding();
    EXPECT_TRUE(state->isOnboardingComplete());
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::isOnboardingComplete));
    EXPECT_FALSE(defaults->hasStoredValue(SettingsKeys::onboardingStep));
    EXPECT_TRUE(hotkeys->isEnabled());
    EXPECT_TRUE(lines.contains(QStringLiteral("[AppState] Permissions: mic=true a11y=true input=true")));
    state->completeOnboarding();
    EXPECT_EQ(completed.count(), 1);
}

// The retries of a listener that would not start and the level of a recording wait on the clock;
// a controller that goes mid-way takes those waits with it instead of leaving them suspended.
TEST_F(SetupTest, TheControllerEndsItsOwnWaitsWhenItGoes) {
    // The {false} script leaves listener retries pending on the clock. The press adds the
    // recording's level waits, so at least one call is pending before the state goes.
    completeAndStart({false});
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    ASSERT_GT(clock.pendingCalls(), 0u);

    // Destroying the state must cancel its own waits. The recorder's time limit is cancelled
    // separately, and settle() lets the cancelled waits unwind before the count is checked.
    state.reset();
    recorder->cancelRecording(); // the recorder's time limit is the recorder's own
    VirtualClock::settle();
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

} // namespace
} // namespace quorvel::test
