// Permission requests and polling on a virtual clock, with the session's answers scripted.
#include "system/PermissionsManager.h"

#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"

#include "support/HeldAnswers.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// One object stands in for all four backends the manager takes, so each test scripts the session
// by setting fields and then reads back what the manager did: how many microphone checks it
// started and which settings pages it opened, in order.
struct ScriptedSession final : MicrophoneCheck, SpeechModelCheck, InputCapabilities, SettingsOpener {
    bool microphone = false;
    bool speech = false;
    // Both capabilities start unavailable with a reason, so tests can see the reason copied into
    // the manager's message; assigning {true, {}} later grants the capability with an empty
    // reason.
    Capability keys{false, QStringLiteral("Typing into other applications needs an X11 session.")};
    Capability globalKeys{false, QStringLiteral("Global shortcuts need an X11 session.")};
    int microphoneChecks = 0;
    std::vector<Page> opened;
    // Holds the microphone checks when the test asks, as a slow sound server.
    HeldAnswers checks;

    // Every check is counted when it starts, even one whose answer is still held, so the counts
    // below include checks that have not answered yet.
    QCoro::Task<bool> inputDeviceAvailable() override {
        ++microphoneChecks;
        return checks.answer(microphone);
    }
    bool modelLoads() override { return speech; }
    Capability keySynthesis() override { return keys; }
    Capability globalKeyEvents() override { return globalKeys; }
    // Reports that the page opened and keeps the whole sequence, so tests can compare pages in the
    // order they were opened.
    bool open(Page page) override {
        opened.push_back(page);
        return true;
    }
};

class PermissionsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed after the manager is built, so every grant it reports adds one to m_granted.
        m_manager.setOnPermissionGranted([this] { ++m_granted; });
    }

    VirtualClock m_clock;
    ScriptedSession m_session;
    // Members are built in declaration order, so the clock and session exist before the manager
    // that is given pointers to them; the session fills all four backend roles.
    PermissionsManager m_manager{&m_session, &m_session, &m_session, &m_session, &m_clock};
    int m_granted = 0;
};

TEST_F(PermissionsManagerTest, GrantedRequestsCallTheHandlerAtOnceWithoutPageOrPoll) {
    m_session.microphone = true;
    m_session.speech = true;
    m_manager.requestMicrophoneWithPolling();
    m_manager.requestSpeechRecognition();
    EXPECT_TRUE(m_manager.microphoneGranted());
    EXPECT_TRUE(m_manager.speechRecognitionGranted());
    EXPECT_EQ(m_granted, 2);
    EXPECT_TRUE(m_session.opened.empty());
    // An answer already granted leaves nothing scheduled on the virtual clock.
    EXPECT_FALSE(m_manager.isPolling());
    EXPECT_EQ(m_clock.pendingCalls(), 0u);
}

TEST_F(PermissionsManagerTest, DeniedMicrophoneOpensSoundSettingsAndPollsUntilGranted) {
    m_manager.requestMicrophoneWithPolling();
    EXPECT_EQ(m_session.opened, std::vector<SettingsOpener::Page>{SettingsOpener::Page::sound});
    EXPECT_TRUE(m_manager.isPolling());

    m_clock.advance(4s);
    // The poll checks once per virtual second, so 4 s adds 4 checks to the request's own, giving
    // 5.
    EXPECT_EQ(m_session.microphoneChecks, 1 + 4); // the request's own check, then one a second
    EXPECT_EQ(m_granted, 0);

    m_session.microphone = true; // the user plugs in a microphone
    // The fifth poll check sees the microphone, grants once and stops polling, so the next 10 s
    // add no checks and the total stays at 6.
    m_clock.advance(1s);
    EXPECT_TRUE(m_manager.microphoneGranted());
    EXPECT_EQ(m_granted, 1);
    EXPECT_FALSE(m_manager.isPolling());
    m_clock.advance(10s);
    EXPECT_EQ(m_session.microphoneChecks, 1 + 5);
    EXPECT_EQ(m_granted, 1);
}

// One microphone check runs at a time. Calls made while it runs share one more check after it,
// since the running one may have begun before what they want seen (a microphone just plugged in).
TEST_F(PermissionsManagerTest, MicrophoneChecksMadeWhileOneRunsShareOneLaterCheck) {
    m_session.checks.holding = true;
    m_manager.checkMicrophone();
    m_session.microphone = true;
    m_manager.checkMicrophone();
    m_manager.checkMicrophone();
    // The second and third calls came while the first check was held, so only one check has
    // started.
    ASSERT_EQ(m_session.checks.held.size(), 1u);

    // Once the first check answers false, the one shared follow-up check starts, making two held
    // answers from three calls.
    m_session.checks.held[0].resolve(false);
    EXPECT_FALSE(m_manager.microphoneGranted());
    ASSERT_EQ(m_session.checks.held.size(), 2u);
    m_session.checks.held[1].resolve(true);
    EXPECT_TRUE(m_manager.microphoneGranted());
    EXPECT_EQ(m_session.microphoneChecks, 2);
    // Plain checks update the flag but never call the grant handler.
    EXPECT_EQ(m_granted, 0);
}

// A microphone request whose answer comes after a newer request opens no page and leaves the
// newer request's poll running.
TEST_F(PermissionsManagerTest, AMicrophoneRequestOvertakenWhileItsCheckRunsLeavesTheNewerPoll) {
    m_session.checks.holding = true;
    m_manager.requestMicrophoneWithPolling();
    // The request's own check is still held, so no page can be chosen yet.
    EXPECT_TRUE(m_session.opened.empty());
    m_manager.requestInputMonitoring();
    ASSERT_EQ(m_session.checks.held.size(), 1u);
    // The late false answer belongs to an overtaken request: no sound page opens, only the newer
    // keyboard page stays.
    m_session.checks.held[0].resolve(false);
    EXPECT_EQ(m_session.opened, std::vector<SettingsOpener::Page>{SettingsOpener::Page::keyboard});

    m_session.globalKeys = {true, {}};
    m_clock.advance(1s);
    EXPECT_TRUE(m_manager.inputMonitoringGranted());
    EXPECT_EQ(m_granted, 1);
    // No microphone poll ever started, so only the request's own check ran.
    EXPECT_EQ(m_session.microphoneChecks, 1);
}

TEST_F(PermissionsManagerTest, PollingGivesUpSilentlyAfterSixtyChecks) {
    int checks = 0;
    // Any coroutine check can be polled; this one never succeeds, to reach the limit.
    m_manager.startPolling([&checks]() -> QCoro::Task<bool> {
        ++checks;
        co_return false;
    });
    m_clock.advance(59s);
    EXPECT_EQ(checks, 59);
    EXPECT_TRUE(m_manager.isPolling());
    // The sixtieth check ends the poll without calling the handler.
    m_clock.advance(1s);
    EXPECT_EQ(checks, 60);
    EXPECT_FALSE(m_manager.isPolling());
    m_clock.advance(10s);
    EXPECT_EQ(checks, 60);
    EXPECT_EQ(m_granted, 0);
}

TEST_F(PermissionsManagerTest, ANewRequestEndsTheRunningPollWhichNeverCallsTheHandler) {
    m_manager.requestMicrophoneWithPolling();
    m_manager.requestInputMonitoring();
    EXPECT_EQ(m_session.opened, (std::vector<SettingsOpener::Page>{SettingsOpener::Page::sound,
                                                                   SettingsOpener::Page::keyboard}));

    m_session.microphone = true;
    // The microphone poll ended when the newer request came, so three seconds bring no more
    // microphone checks even though a microphone is now present.
    m_clock.advance(3s);
    EXPECT_EQ(m_session.microphoneChecks, 1);
    EXPECT_FALSE(m_manager.microphoneGranted());
    EXPECT_EQ(m_granted, 0);

    m_session.globalKeys = {true, {}};
    m_clock.advance(1s);
    EXPECT_TRUE(m_manager.inputMonitoringGranted());
    // The granted message is the capability's empty reason.
    EXPECT_TRUE(m_manager.inputMonitoringMessage().isEmpty());
    EXPECT_EQ(m_granted, 1);
}

TEST_F(PermissionsManagerTest, PlainChecksRefreshFlagsAndReasonsOnly) {
    m_manager.checkAccessibility();
    m_manager.checkInputMonitoring();
    EXPECT_FALSE(m_manager.accessibilityGranted());
    EXPECT_EQ(m_manager.accessibilityMessage(), m_session.keys.reason);
    EXPECT_EQ(m_manager.inputMonitoringMessage(), m_session.globalKeys.reason);
    EXPECT_FALSE(m_manager.promptAccessibility());

    m_session.keys = {true, {}};
    m_manager.checkAccessibility();
    EXPECT_TRUE(m_manager.accessibilityGranted());
    EXPECT_TRUE(m_manager.accessibilityMessage().isEmpty());
    // check* calls only refresh flag and message; the recheck* call below also reports the grant,
    // and starts no poll.
    EXPECT_EQ(m_granted, 0);

    m_manager.recheckAccessibility();
    EXPECT_EQ(m_granted, 1);
    EXPECT_FALSE(m_manager.isPolling());
}

TEST_F(PermissionsManagerTest, MissingSpeechModelIsPolledWithoutASettingsPage) {
    // Speech recognition has no settings page, so a missing model is only polled.
    m_manager.requestSpeechRecognition();
    EXPECT_TRUE(m_session.opened.empty());
    EXPECT_TRUE(m_manager.isPolling());
    m_clock.advance(2s);
    m_session.speech = true; // the model package is being installed
    m_clock.advance(1s);
    EXPECT_TRUE(m_manager.speechRecognitionGranted());
    EXPECT_EQ(m_granted, 1);
}

TEST(PermissionsManagerLifetimeTest, APollOutlivedByItsManagerEndsQuietly) {
    VirtualClock clock;
    ScriptedSession session;
    int granted = 0;
    auto manager = std::make_unique<PermissionsManager>(&session, &session, &session, &session, &clock);
    manager->setOnPermissionGranted([&granted] { ++granted; });
    manager->requestMicrophoneWithPolling();
    manager.reset();
    session.microphone = true;
    // The manager was destroyed with its poll still scheduled, yet advancing the clock runs no
    // further check and calls no handler.
    clock.advance(5s);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(session.microphoneChecks, 1);
}

} // namespace
