// The wizard on the offscreen platform with the real permissions manager over a scripted session:
// the step it opens on, the navigation bar, the permission pages following grants without moving
// on, the summary's checks and shortcut name, animations only on the page shown, and a "Get
// Started" whose completion replaces the wizard.
#include "ui/shell/OnboardingView.h"
#include "base/Diagnostics.h"
#include "core/AppState.h"
#include "core/DictationTranscriber.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"
#include "speech/audio/AudioRecorder.h"
#include "support/FakeAudioInput.h"
#include "support/HeldAnswers.h"
#include "support/VirtualClock.h"
#include "system/HotkeyBindingStore.h"
#include "system/PermissionsManager.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/GlowingRingView.h"
#include "ui/shell/OnboardingKeyPill.h"
#include "ui/shell/OnboardingPermissionPage.h"
#include "ui/shell/OnboardingReadyPage.h"
#include "ui/shell/OnboardingShortcutPage.h"
#include "ui/shell/OnboardingViewModel.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioInput;
using test::HeldAnswers;
using test::VirtualClock;
using test::WidgetTest;

/// The session's answers, as the test sets them; every question asked is noted in order.
struct ScriptedSession final : MicrophoneCheck, SpeechModelCheck, InputCapabilities, SettingsOpener {
    // Starts false, so every microphone grant reads as missing until a test sets it;
    // inputDeviceAvailable passes it to checks, which either answers at once or holds the answer
    // while holding is on.
    bool microphone = false;
    bool speech = false;
    // Starts refused with a reason, and the Wayland test expects the accessibility hint to begin
    // with exactly this text, so it reads the reason from here rather than repeating it.
    Capability keys{false, QStringLiteral("Typing into other applications needs an X11 session: this Wayland "
                                          "session does not let applications type keys into other windows.")};
    Capability globalKeys{false, QStringLiteral("Global shortcuts need an X11 session: this Wayland session "
                                                "does not let applications watch the keyboard.")};
    // Each check appends its own name, so a test can clear this list and then compare the exact
    // order in which the permissions manager asked.
    QStringList asked;
    // Holds the microphone checks when the test asks, as a slow sound server.
    HeldAnswers checks;
    // Records every settings page the code under test asks to open; the late-answer test expects
    // either one sound page or none.
    std::vector<Page> opened;

    // Notes the question before answering, so a held check is still counted in asked even while
    // its answer waits in checks.
    QCoro::Task<bool> inputDeviceAvailable() override {
        asked << QStringLiteral("microphone");
        return checks.answer(microphone);
    }
    bool modelLoads() override {
        asked << QStringLiteral("speech");
        return speech;
    }
    Capability keySynthesis() override {
        asked << QStringLiteral("accessibility");
        return keys;
    }
    Capability globalKeyEvents() override {
        asked << QStringLiteral("inputMonitoring");
        return globalKeys;
    }
    // Records the page and answers false to every request.
    bool open(Page page) override {
        opened.push_back(page);
        return false;
    }

    // Grants both X11 capabilities and also clears their reasons, so no refusal text is left over
    // for a hint to show.
    void grantX11() {
        keys = {true, {}};
        globalKeys = {true, {}};
    }
};

class OnboardingViewTest : public WidgetTest {
protected:
    // Routes every diagnostic line into m_lines, so tests can count the "[Onboarding]" lines; the
    // previous sink is kept so TearDown can put it back.
    void SetUp() override {
        m_previousSink = Diagnostics::setSink([this](const QString& line) { m_lines << line; });
    }
    void TearDown() override {
        // The Wayland test sets XDG_SESSION_TYPE; clearing it here stops the next test from
        // inheriting a Wayland session.
        qunsetenv("XDG_SESSION_TYPE");
        Diagnostics::setSink(m_previousSink);
    }

    // The step is stored before the view is built because the wizard reads it when it opens; the
    // completion callback only counts calls, so tests can check that completion happened exactly
    // once.
    std::unique_ptr<OnboardingView> makeWizard(std::optional<int> step = std::nullopt) {
        if (step)
            m_defaults.setValue(SettingsKeys::onboardingStep, *step);
        return std::make_unique<OnboardingView>(
            OnboardingView::Services{&m_defaults, &m_permissions, [this] { ++m_completions; }});
    }

    static QPushButton* button(QWidget& root, const char* name) {
        return root.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // False both when no widget has that object name and when it exists but is hidden; in Qt,
    // isVisible is also false when any ancestor is hidden.
    static bool shows(QWidget& root, const char* name) {
        auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisible();
    }
    // The ASSERTs fail the test if the button is missing or hidden, so clicking a button the user
    // could not see is never passed silently; in a void helper an ASSERT returns only from the
    // helper, and settle then lets queued work run before the caller checks.
    static void click(QWidget& root, const char* name) {
        QPushButton* target = button(root, name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }
    // Keeps only the wizard's own log lines, so lines from the permissions manager or AppState do
    // not change the counts.
    QStringList onboardingLines() const { return m_lines.filter(QStringLiteral("[Onboarding]")); }

    // Declaration order is construction order: the folder exists before m_defaults takes a path
    // inside it, and m_session and m_clock exist before m_permissions stores pointers to them.
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.conf"))};
    VirtualClock m_clock;
    ScriptedSession m_session;
    // The one scripted session serves as all four checkers, so flipping a flag on m_session is
    // what the manager sees at its next check.
    PermissionsManager m_permissions{&m_session, &m_session, &m_session, &m_session, &m_clock};
    int m_completions = 0;
    QStringList m_lines;

private:
    Diagnostics::Sink m_previousSink;
};

// Valid stored steps run from 0 to 11; out-of-range numbers (12, -1, 1e9) and non-numbers fall
// back to welcome, while 7 and 3 open pushToTalk and accessibility.
TEST_F(OnboardingViewTest, OpensOnTheStoredStepAndNeverMovesOrWritesByItself) {
    const struct {
        QVariant stored;
        OnboardingStep expected;
    } cases[] = {
        {QVariant(), OnboardingStep::welcome},
        {7, OnboardingStep::pushToTalk},
        {12, OnboardingStep::welcome},
        {-1, OnboardingStep::welcome},
        {QStringLiteral("abc"), OnboardingStep::welcome},
        {1e9, OnboardingStep::welcome},
        {3, OnboardingStep::accessibility},
    };
    // Every case opens over the same stored bindings: one push-to-talk entry with no configs.
    m_defaults.setValue(SettingsKeys::hotkeyBindings, QByteArray("{\"bindings\":[\"pushToTalk\","
                                                                 "{\"action\":\"pushToTalk\",\"configs\":[],"
                                                                 "\"isEnabled\":true}]}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            m_defaults.setValue(SettingsKeys::onboardingStep, c.stored);
        else
            m_defaults.remove(SettingsKeys::onboardingStep);
        // Read after this case's value is written, so the later comparison proves the wizard
        // itself stored nothing, including for the removed key.
        const QVariant before = m_defaults.value(SettingsKeys::onboardingStep);
        auto wizard = makeWizard();
        show(*wizard);
        EXPECT_EQ(wizard->model().currentStep(), c.expected);
        EXPECT_EQ(wizard->currentPage(), wizard->page(c.expected));
        // Every poll runs out and the grants arrive late: still the same step, nothing written.
        if (button(*wizard->currentPage(), "permissionAction"))
            click(*wizard->currentPage(), "permissionAction");
        // The grants land only after the clock has moved 70 s, and the explicit accessibility
        // check then finds them; the step must still not move.
        m_session.grantX11();
        m_session.microphone = true;
        m_clock.advance(70s);
        m_permissions.checkAccessibility();
        settle();
        EXPECT_EQ(wizard->model().currentStep(), c.expected);
        EXPECT_EQ(m_defaults.value(SettingsKeys::onboardingStep), before);
        EXPECT_TRUE(onboardingLines().isEmpty());
        // Assigning a fresh session keeps m_permissions' pointers valid, because they point at the
        // same member object; the two checks that follow put the manager's cached grants back to
        // missing before the next case.
        m_session = ScriptedSession();
        m_permissions.checkAccessibility();
        m_permissions.checkMicrophone();
    }
}

TEST_F(OnboardingViewTest, NavigationBarFollowsTheStep) {
    auto wizard = makeWizard();
    show(*wizard);
    EXPECT_FALSE(shows(*wizard, "onboardingBack"));
    EXPECT_FALSE(shows(*wizard, "onboardingSkip"));
    EXPECT_TRUE(shows(*wizard, "onboardingContinue"));
    EXPECT_FALSE(shows(*wizard, "onboardingGetStarted"));

    // Continue is clicked 11 times, from welcome at 0 up to 11; Back shows from step 1 on, Skip
    // only on steps 6 to 10, and Get Started replaces Continue only on step 11.
    for (int step = 1; step <= 11; ++step) {
        click(*wizard, "onboardingContinue");
        SCOPED_TRACE(step);
        EXPECT_EQ(wizard->model().currentStepRawValue(), step);
        EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), step);
        EXPECT_TRUE(shows(*wizard, "onboardingBack"));
        EXPECT_EQ(shows(*wizard, "onboardingSkip"), step >= 6 && step <= 10);
        EXPECT_EQ(shows(*wizard, "onboardingContinue"), step != 11);
        EXPECT_EQ(shows(*wizard, "onboardingGetStarted"), step == 11);
    }
    // Each Continue click logs exactly one line, naming the step it left and the step it reached.
    EXPECT_EQ(onboardingLines().size(), 11);
    EXPECT_EQ(onboardingLines().last(),
              QStringLiteral("[Onboarding] CONTINUE clicked — current step 10 → 11"));

    // Three Backs from 11 go through 10 and 9 to 8 (handsFree), and each move is stored at once.
    click(*wizard, "onboardingBack");
    click(*wizard, "onboardingBack");
    click(*wizard, "onboardingBack");
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::handsFree);
    EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), 8);
    // Skip from step 8 jumps straight to step 11 (accessingApp) rather than to step 9, and stores
    // 11.
    click(*wizard, "onboardingSkip");
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::accessingApp);
    EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), 11);
}

// The wizard opens with its primary button focused, so the keyboard walks it from the first page.
TEST_F(OnboardingViewTest, SpaceOrReturnWalksEveryStepToGetStartedFromTheFirstPage) {
    // Each key gets a fresh wizard stored at step 0 and a zeroed completion count, so a run with
    // Return does not depend on where the run with Space ended.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        m_completions = 0;
        auto wizard = makeWizard(0);
        show(*wizard);
        // Focus must already be on Continue, otherwise the key presses below would go nowhere and
        // the test would prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), button(*wizard, "onboardingContinue"));
        for (int step = 1; step <= 11; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            settle();
            ASSERT_EQ(wizard->model().currentStepRawValue(), step);
        }
        // The focus went on to Get Started, not to the Back button after the hidden Continue.
        EXPECT_EQ(QApplication::focusWidget(), button(*wizard, "onboardingGetStarted"));
        // One press on the focused Get Started must reach the completion callback exactly once.
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        EXPECT_EQ(m_completions, 1);
    }
}

TEST_F(OnboardingViewTest, AGrantTurnsTheWaylandHintIntoGrantedWithoutMovingOn) {
    // Makes the wizard treat the session as Wayland; TearDown clears the variable again.
    qputenv("XDG_SESSION_TYPE", "wayland");
    auto wizard = makeWizard(3);
    show(*wizard);
    QWidget& page = *wizard->currentPage();
    // With accessibility refused, the action button reads "Check Access", and the hint joins the
    // session's refusal reason with advice about the login screen.
    EXPECT_EQ(button(page, "permissionAction")->text(), QStringLiteral("Check Access"));
    ASSERT_TRUE(shows(page, "permissionHint"));
    EXPECT_FALSE(shows(page, "permissionGranted"));
    const QString hint = page.findChild<QLabel*>(QStringLiteral("permissionHintText"))->text();
    EXPECT_TRUE(hint.startsWith(m_session.keys.reason)) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QStringLiteral("choose an X11 (Xorg) session on the login screen.")));

    // The click checks once, finds the capability missing, and leaves polling on; 3 s of virtual
    // time later the hint is still shown, because nothing has changed yet.
    click(page, "permissionAction"); // checks and keeps polling
    EXPECT_TRUE(m_permissions.isPolling());
    m_clock.advance(3s);
    EXPECT_TRUE(shows(page, "permissionHint"));

    // The grant is made only now, so the granted state can only come from the poll that runs
    // during the next second of virtual time.
    m_session.grantX11();
    m_clock.advance(1s); // the poll finds it
    settle();
    EXPECT_TRUE(shows(page, "permissionGranted"));
    EXPECT_FALSE(shows(page, "permissionHint"));
    EXPECT_TRUE(shows(page, "permissionAction")) << "the buttons stay";
    EXPECT_TRUE(shows(page, "permissionCheckAgain"));
    // The grant only changes what this page shows: the step stays at accessibility and the stored
    // value stays 3.
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::accessibility);
    EXPECT_EQ(m_defaults.value(SettingsKeys::onboardingStep).toInt(), 3);
}

TEST_F(OnboardingViewTest, PermissionPagesShowGrantedAtOnceWhenTheSessionAllowsIt) {
    // Everything is granted before the wizard is built, so the microphone page at step 1 must show
    // granted without any click.
    m_session.microphone = true;
    m_session.grantX11();
    auto wizard = makeWizard(1);
    show(*wizard);
    EXPECT_TRUE(shows(*wizard->currentPage(), "permissionAction"));
    EXPECT_TRUE(shows(*wizard->currentPage(), "permissionCheckAgain"));
    EXPECT_TRUE(shows(*wizard->currentPage(), "permissionGranted"))
        << "checked when the wizard came on screen";

    // The wizard's own checks leave input monitoring out; its page checks when it comes on screen.
    EXPECT_FALSE(m_permissions.inputMonitoringGranted());
    m_defaults.setValue(SettingsKeys::onboardingStep, 4);
    auto inputMonitoring = makeWizard(4);
    show(*inputMonitoring);
    EXPECT_TRUE(shows(*inputMonitoring->currentPage(), "permissionGranted"));
    EXPECT_FALSE(shows(*inputMonitoring->currentPage(), "permissionHint"));
}

// Grant's answer comes late (a slow sound server) and finds no microphone: the sound settings
// open only while the page that asked is still shown, never over the step the user went on to
// nor after the wizard has gone.
TEST_F(OnboardingViewTest, ALateMicrophoneAnswerOpensTheSoundSettingsOnlyWhileItsPageIsShown) {
    // The same held microphone answer is resolved in three situations: the asking page still
    // shown, the wizard moved on a step, and the wizard destroyed.
    enum class Then { staysOnThePage, continues, closesTheWizard };
    for (const Then then : {Then::staysOnThePage, Then::continues, Then::closesTheWizard}) {
        SCOPED_TRACE(int(then));
        auto wizard = makeWizard(1);
        show(*wizard);
        // Holding makes the Grant click's microphone check wait, like a slow sound server; the
        // ASSERT confirms the click asked exactly once.
        m_session.checks.holding = true;
        click(*wizard->currentPage(), "permissionAction");
        ASSERT_EQ(m_session.checks.held.size(), 1u);
        if (then == Then::continues)
            click(*wizard, "onboardingContinue");
        if (then == Then::closesTheWizard)
            wizard.reset();
        // Holding is switched off before resolving, so any check asked while the answers are being
        // resolved gets its answer at once instead of being held.
        m_session.checks.holding = false;
        while (!m_session.checks.held.empty()) {
            // The answer is copied and popped before resolve, because resolving resumes code that
            // may ask again and so change the queue.
            ResumeOnce<bool> answer = m_session.checks.held.front();
            m_session.checks.held.pop_front();
            answer.resolve(false);
            settle();
        }

        // Only when the page is still shown does the "no microphone" answer open the sound
        // settings once and leave polling on.
        const bool shown = then == Then::staysOnThePage;
        EXPECT_EQ(m_session.opened, shown ? std::vector<SettingsOpener::Page>{SettingsOpener::Page::sound}
                                          : std::vector<SettingsOpener::Page>{});
        EXPECT_EQ(m_permissions.isPolling(), shown);
        // Stopping the poll and clearing the recorded pages lets the next case start from the same
        // state.
        m_permissions.stopPolling();
        m_session.opened.clear();
    }
}

TEST_F(OnboardingViewTest, SpeechPageSkipForNowMovesOnWithoutALogLine) {
    auto wizard = makeWizard(2);
    show(*wizard);
    EXPECT_FALSE(shows(*wizard->currentPage(), "permissionGranted"));
    EXPECT_FALSE(shows(*wizard->currentPage(), "permissionHint"));
    // On the speech page "Skip for now" moves from step 2 to 3 and stores 3, and unlike Continue
    // it logs no line.
    click(*wizard->currentPage(), "permissionSkipForNow");
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::accessibility);
    EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), 3);
    EXPECT_TRUE(onboardingLines().isEmpty());
}

TEST_F(OnboardingViewTest, ReadyPageChecksAllFourInOrderAndShowsEachGrant) {
    // Microphone and accessibility are granted while input monitoring and speech are not, so the
    // four rows below must read check, check, cross, cross.
    m_session.microphone = true;
    m_session.keys = {true, {}};
    auto wizard = makeWizard(4);
    show(*wizard);
    // Cleared after the step-4 page's own check, so only the checks made on reaching the ready
    // page are compared.
    m_session.asked.clear();
    click(*wizard, "onboardingContinue");
    EXPECT_EQ(m_session.asked, (QStringList{QStringLiteral("microphone"), QStringLiteral("accessibility"),
                                            QStringLiteral("inputMonitoring"), QStringLiteral("speech")}));
    auto* ready = qobject_cast<OnboardingReadyPage*>(wizard->currentPage());
    ASSERT_NE(ready, nullptr);
    QStringList symbols;
    for (QVSymbol* symbol : ready->findChildren<QVSymbol*>(QStringLiteral("readyRowSymbol")))
        symbols << symbol->symbol();
    EXPECT_EQ(symbols,
              (QStringList{QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill"),
                           QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark.circle.fill")}));

    // Flipping the flag and checking again updates the last row in place, with no page change or
    // step move.
    m_session.speech = true; // a row follows its flag while the page is shown
    m_permissions.checkSpeechRecognition();
    EXPECT_EQ(ready->findChildren<QVSymbol*>(QStringLiteral("readyRowSymbol")).last()->symbol(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::ready);
}

TEST_F(OnboardingViewTest, ShortcutNameAndPillsFollowTheStoredBindings) {
    const QByteArray noPushToTalkShortcut(
        "{\"bindings\":[\"pushToTalk\",{\"action\":\"pushToTalk\",\"configs\":[],"
        "\"isEnabled\":true}]}");
    const QByteArray controlShiftD(
        "{\"bindings\":[\"pushToTalk\",{\"action\":\"pushToTalk\",\"configs\":[{\"keyCode\":2,"
        "\"modifiers\":393216,\"displayName\":\"Control + Shift + D\"},{\"keyCode\":-1,\"modifiers\":524288,"
        "\"displayName\":\"Option\"}],\"isEnabled\":true}]}");
    const QByteArray emptyShortcut(
        "{\"bindings\":[\"pushToTalk\",{\"action\":\"pushToTalk\",\"configs\":[{"
        "\"keyCode\":-1,\"modifiers\":0,\"displayName\":\"\"}],\"isEnabled\":true}]}");
    // The push-to-talk sentence uses the first config's display name with Control written as Ctrl;
    // when there is no shortcut, or its name is empty, the sentence falls back to Alt and no pill
    // is shown.
    const struct {
        const char* name;
        QByteArray stored; // empty: none
        QString sentenceStart;
        QStringList pushToTalkCaps; // empty: no pill
    } cases[] = {
        {"defaults", {}, QStringLiteral("Press Alt to start"), {QStringLiteral("Alt")}},
        {"Ctrl + Shift + D first",
         controlShiftD,
         QStringLiteral("Press Ctrl + Shift + D to start"),
         {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("D")}},
        {"no shortcut", noPushToTalkShortcut, QStringLiteral("Press Alt to start"), {}},
        {"a shortcut that names nothing", emptyShortcut, QStringLiteral("Press Alt to start"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty entry removes the stored bindings, so the wizard falls back to its defaults:
        // Alt, with a single Alt pill.
        if (c.stored.isEmpty())
            m_defaults.remove(SettingsKeys::hotkeyBindings);
        else
            m_defaults.setValue(SettingsKeys::hotkeyBindings, c.stored);
        // Step 5 is the ready page that holds readySentence.
        auto wizard = makeWizard(5);
        show(*wizard);
        const QString sentence =
            wizard->currentPage()->findChild<QLabel*>(QStringLiteral("readySentence"))->text();
        EXPECT_TRUE(sentence.startsWith(c.sentenceStart)) << sentence.toStdString();

        // Every page exists whichever step is shown, so the push-to-talk page's pill can be
        // inspected while the wizard sits on step 5.
        auto* pill = wizard->page(OnboardingStep::pushToTalk)->findChild<OnboardingKeyPill*>();
        EXPECT_EQ(pill != nullptr, !c.pushToTalkCaps.isEmpty());
        if (pill) {
            EXPECT_EQ(pill->caps(), c.pushToTalkCaps);
        }
        // In every case the hands-free pill shows Ctrl, Alt and Space, because none of these
        // stored bindings gives hands-free a shortcut.
        auto* handsFree = wizard->page(OnboardingStep::handsFree)->findChild<OnboardingKeyPill*>();
        ASSERT_NE(handsFree, nullptr) << "hands-free keeps its default";
        EXPECT_EQ(handsFree->caps(),
                  (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Space")}));
    }
}

TEST_F(OnboardingViewTest, OnlyThePageShownAnimates) {
    auto wizard = makeWizard(6);
    show(*wizard);
    // A page counts as moving if any child timer is active or any child ring is animating.
    const auto running = [&](QWidget* page) {
        bool any = false;
        for (QTimer* timer : page->findChildren<QTimer*>())
            any = any || timer->isActive();
        for (GlowingRingView* ring : page->findChildren<GlowingRingView*>())
            any = any || ring->isAnimating();
        return any;
    };
    // Checks that every page other than the current one is still, and that the current page's
    // state matches the argument.
    const auto onlyCurrentRuns = [&](bool currentAnimates) {
        for (OnboardingStep step : allOnboardingSteps) {
            QWidget* page = wizard->page(step);
            if (page == wizard->currentPage()) {
                EXPECT_EQ(running(page), currentAnimates) << onboardingStepRawValue(step);
            } else {
                EXPECT_FALSE(running(page)) << "hidden page " << onboardingStepRawValue(step);
            }
        }
    };
    onlyCurrentRuns(false); // how to use: nothing moves

    click(*wizard, "onboardingContinue"); // push to talk: the pulse starts after 0.1 s
    auto* pushToTalk = qobject_cast<OnboardingShortcutPage*>(wizard->currentPage());
    ASSERT_NE(pushToTalk, nullptr);
    EXPECT_TRUE(pushToTalk->isAnimationRunning());
    // Waiting past the 0.1 s delay lets the delayed timer start, so the check below sees the page
    // really moving and not just flagged as running.
    QTest::qWait(150);
    onlyCurrentRuns(true);

    click(*wizard, "onboardingContinue"); // hands-free
    onlyCurrentRuns(true);
    click(*wizard, "onboardingContinue"); // the indicator's colours: both rings
    // The colours page has exactly two rings, and both must animate while it is shown.
    const auto rings = wizard->currentPage()->findChildren<GlowingRingView*>();
    ASSERT_EQ(rings.size(), 2);
    EXPECT_TRUE(rings[0]->isAnimating());
    EXPECT_TRUE(rings[1]->isAnimating());
    onlyCurrentRuns(true);

    click(*wizard, "onboardingBack"); // back to hands-free
    click(*wizard, "onboardingBack"); // back to push to talk: starts over
    EXPECT_TRUE(pushToTalk->isAnimationRunning());
    onlyCurrentRuns(true);

    // Hiding the whole wizard must stop every page, including the one that was current.
    wizard->hide(); // the router put something else in the window
    settle();
    for (OnboardingStep step : allOnboardingSteps)
        EXPECT_FALSE(running(wizard->page(step))) << onboardingStepRawValue(step);
}

TEST_F(OnboardingViewTest, GetStartedCompletesOnceAndSurvivesBeingReplacedByItsOwnClick) {
    m_defaults.setValue(SettingsKeys::onboardingStep, 11);
    // A QPointer lets the test see that deleteLater really destroyed the wizard.
    QPointer<OnboardingView> wizard;
    int completions = 0;
    wizard = new OnboardingView(OnboardingView::Services{&m_defaults, &m_permissions, [&] {
                                                             ++completions;
                                                             // What the router does: swap the page away.
                                                             m_defaults.remove(SettingsKeys::onboardingStep);
                                                             wizard->hide();
                                                             wizard->deleteLater();
                                                         }});
    show(*wizard);
    QPushButton* getStarted = button(*wizard, "onboardingGetStarted");
    ASSERT_NE(getStarted, nullptr);
    QTest::mouseClick(getStarted, Qt::LeftButton);
    // Called directly because the click helper would refuse a hidden button; the wizard must still
    // complete only once.
    getStarted->click(); // a second click before the wizard is gone
    settle();
    EXPECT_TRUE(wizard.isNull());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(onboardingLines(),
              QStringList{QStringLiteral("[Onboarding] GET STARTED clicked — calling completeOnboarding()")});
    // The callback removed the stored step, so any value found now would have been written by the
    // wizard after completing.
    EXPECT_FALSE(m_defaults.hasStoredValue(SettingsKeys::onboardingStep)) << "the wizard wrote nothing after";
}

// Finishing the set-up is lost when the settings cannot be saved: every step says so, with the
// folder, while a folder that takes the settings shows no such line.
TEST_F(OnboardingViewTest, SettingsThatCannotBeSavedAreNamedWithTheirFolderOnEveryStep) {
    auto fine = makeWizard();
    show(*fine);
    EXPECT_FALSE(shows(*fine, "onboardingSettingsNotice"));

    // A plain file sits where the settings folder should be, so the folder cannot be created and
    // the configuration cannot be saved.
    const QString folder = m_dir.filePath(QStringLiteral("Quorvel"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults unsaved(folder + QStringLiteral("/Quorvel.conf"));
    // Built with no permissions manager and no completion callback, since only the notice is
    // checked.
    OnboardingView wizard(OnboardingView::Services{&unsaved, nullptr, {}});
    show(wizard);
    // The notice is checked on the opening step and on the two that follow, each time naming the
    // blocked folder.
    for (int step = 1; step <= 3; ++step) {
        auto* notice = wizard.findChild<QLabel*>(QStringLiteral("onboardingSettingsNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(folder)) << notice->text().toStdString();
        click(wizard, "onboardingContinue");
    }
}

TEST_F(OnboardingViewTest, WithoutAPermissionsManagerEveryGrantReadsAsMissingAndNothingBreaks) {
    // A null permissions manager must leave every grant reading as missing without crashing.
    auto wizard = std::make_unique<OnboardingView>(OnboardingView::Services{&m_defaults, nullptr, {}});
    show(*wizard);
    // Five Continue clicks reach steps 1 to 5; on each permission page both buttons are pressed,
    // and granted must stay hidden.
    for (int step = 1; step <= 5; ++step) {
        click(*wizard, "onboardingContinue");
        if (button(*wizard->currentPage(), "permissionAction")) {
            click(*wizard->currentPage(), "permissionAction");
            click(*wizard->currentPage(), "permissionCheckAgain");
            EXPECT_FALSE(shows(*wizard->currentPage(), "permissionGranted"));
        }
    }
    auto* ready = qobject_cast<OnboardingReadyPage*>(wizard->currentPage());
    ASSERT_NE(ready, nullptr);
    for (const ReadyPageModel::Row& row : ready->rows())
        EXPECT_FALSE(row.granted) << row.name.toStdString();
    // Continue from the ready page moves on to howToUse.
    click(*wizard, "onboardingContinue");
    EXPECT_EQ(wizard->model().currentStep(), OnboardingStep::howToUse);
}

/// The speech side is never used here: the controller only needs one to exist.
class IdleTranscriber final : public DictationTranscriber {
public:
    TranscriptionEnginePreference preferredEngine() const override { return m_preference; }
    void setPreferredEngine(TranscriptionEnginePreference preference) override { m_preference = preference; }
    QCoro::Task<> startStreaming(AudioRecorder*, CancelToken) override { co_return; }
    bool isRealtimeSessionReady() const override { return false; }
    QCoro::Task<QString> finalizeStreamingTranscription(CancelToken) override { co_return QString(); }
    void cancelRealtimeSession() override {}
    QCoro::Task<QString> transcribe(QString, std::optional<QString>, CancelToken) override {
        co_return QString();
    }
    QCoro::Task<> preWarmIfNeeded(AudioFormat, CancelToken) override { co_return; }

private:
    // Only stored and returned by the two engine-preference methods; the other overrides do
    // nothing.
    TranscriptionEnginePreference m_preference = TranscriptionEnginePreference::cloud;
};

TEST_F(OnboardingViewTest, TheRoutersWizardCompletesOnboardingThroughTheController) {
    IdleTranscriber speech;
    AudioRecorder recorder(FakeAudioInput::factory(std::make_shared<FakeAudioInput::Device>()), &m_clock);
    AppState::Services services;
    services.defaults = &m_defaults;
    services.clock = &m_clock;
    services.audioRecorder = &recorder;
    services.transcriptionManager = &speech;
    services.permissionsManager = &m_permissions;
    // AppState is given exactly the services this test sets: defaults, clock, recorder,
    // transcriber and permissions manager.
    AppState appState(services);
    ASSERT_FALSE(appState.isOnboardingComplete());

    m_defaults.setValue(SettingsKeys::onboardingStep, 11);
    // This wizard is built from AppState, so Get Started goes through AppState's
    // completeOnboarding rather than a test callback.
    QPointer<OnboardingView> wizard = new OnboardingView(appState);
    // The router swaps the wizard away as soon as onboarding completes.
    QObject::connect(&appState, &AppState::isOnboardingCompleteChanged, wizard,
                     [&] { wizard->deleteLater(); });
    show(*wizard);
    m_session.asked.clear();
    click(*wizard, "onboardingGetStarted");
    // The deleteLater has already run during the click helper's settle, which also shows
    // completion happened during the click.
    EXPECT_TRUE(wizard.isNull());
    EXPECT_TRUE(appState.isOnboardingComplete());
    EXPECT_TRUE(m_defaults.boolValue(SettingsKeys::isOnboardingComplete));
    EXPECT_FALSE(m_defaults.hasStoredValue(SettingsKeys::onboardingStep));
    EXPECT_TRUE(m_lines.contains(QStringLiteral("[AppState] completeOnboarding() called")));
    EXPECT_FALSE(m_session.asked.isEmpty()) << "completing re-runs the permission checks";
    m_clock.advance(30s); // the controller's own retries find no shortcut listener and end
}

} // namespace
} // namespace quorvel
