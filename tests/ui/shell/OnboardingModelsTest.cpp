// The wizard's rules without a display: the step restored from the settings, the navigation
// between the twelve steps with what it logs and stores, the permission pages' texts and status,
// the summary's sentence and rows, and the two looping animations.
#include "base/Diagnostics.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/shell/OnboardingAnimationCurves.h"
#include "ui/shell/OnboardingViewModel.h"
#include "ui/shell/PermissionPageModel.h"
#include "ui/shell/ReadyPageModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Every Diagnostics line is captured into m_lines while a test runs, and the previous sink is
// restored afterwards. Settings live in a file in a temporary directory, so tests can compare the
// raw file before and after.
class OnboardingViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setSink returns the sink it replaces, which TearDown puts back.
        m_previousSink = Diagnostics::setSink([this](const QString& line) { m_lines << line; });
    }
    void TearDown() override { Diagnostics::setSink(m_previousSink); }

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("defaults.conf")); }
    // It reads the settings file raw, or returns an empty array when the file cannot be opened.
    QByteArray settingsFile() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Only lines tagged [Onboarding] are kept.
    QStringList onboardingLines() const { return m_lines.filter(QStringLiteral("[Onboarding]")); }

    QTemporaryDir m_dir;
    // m_defaults is initialized after m_dir, so settingsPath() already has a directory.
    UserDefaults m_defaults{settingsPath()};
    QStringList m_lines;
    int m_completions = 0;
    // Each call builds a new wizard that reads the stored step at that moment, and its completion
    // callback increments m_completions.
    OnboardingViewModel makeWizard() {
        return OnboardingViewModel(m_defaults, [this] { ++m_completions; });
    }

private:
    Diagnostics::Sink m_previousSink;
};

TEST_F(OnboardingViewModelTest, RestoresAStoredStepAndOpensOnWelcomeForAnythingElseWithoutWriting) {
    // Only the raw values 0 to 11, as numbers or numeric text, restore a step. One past the last
    // step (12), negatives, non-numbers, 1e9 as a number or as text, 1e300, nan and -inf all open
    // on welcome.
    const struct {
        QVariant stored; // invalid: absent
        OnboardingStep expected;
    } cases[] = {
        {QVariant(), OnboardingStep::welcome},
        {0, OnboardingStep::welcome},
        {1, OnboardingStep::microphone},
        {5, OnboardingStep::ready},
        {7, OnboardingStep::pushToTalk},
        {11, OnboardingStep::accessingApp},
        {QStringLiteral("7"), OnboardingStep::pushToTalk},
        {12, OnboardingStep::welcome},
        {-1, OnboardingStep::welcome},
        {QStringLiteral("abc"), OnboardingStep::welcome},
        {1e9, OnboardingStep::welcome},
        {QStringLiteral("1e9"), OnboardingStep::welcome},
        {1e300, OnboardingStep::welcome},
        {QStringLiteral("nan"), OnboardingStep::welcome},
        {QStringLiteral("-inf"), OnboardingStep::welcome},
    };
    for (const auto& c : cases) {
        // Each case sets or removes the key and syncs first, so the byte snapshot reflects that
        // case alone.
        if (c.stored.isValid())
            m_defaults.setValue(SettingsKeys::onboardingStep, c.stored);
        else
            m_defaults.remove(SettingsKeys::onboardingStep);
        m_defaults.sync();
        const QByteArray before = settingsFile();
        const OnboardingViewModel wizard = makeWizard();
        EXPECT_EQ(wizard.currentStep(), c.expected) << c.stored.toString().toStdString();
        // An invalid value is kept, not erased: the key exists exactly when the case stored
        // something.
        EXPECT_EQ(m_defaults.hasStoredValue(SettingsKeys::onboardingStep), c.stored.isValid());
        m_defaults.sync();
        EXPECT_EQ(settingsFile(), before) << "opening writes nothing";
    }
    // Opening the wizard logs nothing in any case.
    EXPECT_TRUE(onboardingLines().isEmpty());
}

TEST_F(OnboardingViewModelTest, NavigationBarAndActionsOnEveryStep) {
    // For each of the twelve steps: Back shows on every step but welcome, and Skip only on 6 to
    // 10, always jumping to 11. The primary title is Get Started only on 11, and dots up to and
    // including the current step are accented. Continue is not tried from 11.
    const struct {
        int step;
        bool back;
        bool skip;
        const char* primary;
        int afterBack;
        int afterSkip;
        int afterContinue;
    } cases[] = {
        {0, false, false, "Continue", 0, 0, 1},  {1, true, false, "Continue", 0, 1, 2},
        {2, true, false, "Continue", 1, 2, 3},   {3, true, false, "Continue", 2, 3, 4},
        {4, true, false, "Continue", 3, 4, 5},   {5, true, false, "Continue", 4, 5, 6},
        {6, true, true, "Continue", 5, 11, 7},   {7, true, true, "Continue", 6, 11, 8},
        {8, true, true, "Continue", 7, 11, 9},   {9, true, true, "Continue", 8, 11, 10},
        {10, true, true, "Continue", 9, 11, 11}, {11, true, false, "Get Started", 10, 11, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        m_defaults.setValue(SettingsKeys::onboardingStep, c.step);
        OnboardingViewModel wizard = makeWizard();
        EXPECT_EQ(wizard.showsBack(), c.back);
        EXPECT_EQ(wizard.showsSkip(), c.skip);
        EXPECT_EQ(wizard.showsGetStarted(), c.step == 11);
        EXPECT_EQ(wizard.primaryTitle(), QString::fromUtf8(c.primary));
        for (OnboardingStep dot : allOnboardingSteps)
            EXPECT_EQ(wizard.isDotAccented(dot), onboardingStepRawValue(dot) <= c.step);

        // Each action runs on a fresh wizard restored to the case's step, so one action's move
        // does not carry into the next.
        const auto after = [&](void (OnboardingViewModel::*action)()) {
            m_defaults.setValue(SettingsKeys::onboardingStep, c.step);
            OnboardingViewModel moved = makeWizard();
            (moved.*action)();
            EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), moved.currentStepRawValue())
                << "the shown step is the stored one";
            return moved.currentStepRawValue();
        };
        if (c.back) {
            EXPECT_EQ(after(&OnboardingViewModel::back), c.afterBack);
        }
        if (c.skip) {
            EXPECT_EQ(after(&OnboardingViewModel::skip), c.afterSkip);
        }
        if (c.step != 11) {
            EXPECT_EQ(after(&OnboardingViewModel::continueToNextStep), c.afterContinue);
        }
    }
    // None of these moves completes onboarding.
    EXPECT_EQ(m_completions, 0);
}

// From 10, Continue moves to 11, emits currentStepChanged once with the new step, logs one line
// with both raw values and stores 11. A second UserDefaults on the same path reads it back.
TEST_F(OnboardingViewModelTest, ContinueLogsTheMoveAndStoresTheNewStep) {
    m_defaults.setValue(SettingsKeys::onboardingStep, 10);
    OnboardingViewModel wizard = makeWizard();
    QList<OnboardingStep> shown;
    QObject::connect(&wizard, &OnboardingViewModel::currentStepChanged,
                     [&](OnboardingStep step) { shown << step; });
    wizard.continueToNextStep();
    EXPECT_EQ(wizard.currentStep(), OnboardingStep::accessingApp);
    EXPECT_EQ(shown, QList<OnboardingStep>{OnboardingStep::accessingApp});
    EXPECT_EQ(onboardingLines(),
              QStringList{QStringLiteral("[Onboarding] CONTINUE clicked — current step 10 → 11")});
    EXPECT_EQ(UserDefaults(settingsPath()).integerValue(SettingsKeys::onboardingStep), 11)
        << "on disk at once";
    EXPECT_TRUE(wizard.showsGetStarted());
    EXPECT_FALSE(wizard.showsSkip());
}

// Going back to welcome stores 0 explicitly rather than removing the key, and Back logs nothing.
TEST_F(OnboardingViewModelTest, BackFromMicrophoneStoresWelcome) {
    m_defaults.setValue(SettingsKeys::onboardingStep, 1);
    OnboardingViewModel wizard = makeWizard();
    wizard.back();
    EXPECT_EQ(wizard.currentStep(), OnboardingStep::welcome);
    EXPECT_TRUE(m_defaults.hasStoredValue(SettingsKeys::onboardingStep));
    EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), 0);
    EXPECT_FALSE(wizard.showsBack());
    EXPECT_TRUE(onboardingLines().isEmpty());
}

// skipForNow from 2 moves to the next step, 3, whereas skip on steps 6 to 10 jumps straight to 11.
TEST_F(OnboardingViewModelTest, SkipForNowMovesOnWithoutALogLine) {
    m_defaults.setValue(SettingsKeys::onboardingStep, 2);
    OnboardingViewModel wizard = makeWizard();
    wizard.skipForNow();
    EXPECT_EQ(wizard.currentStep(), OnboardingStep::accessibility);
    EXPECT_EQ(m_defaults.integerValue(SettingsKeys::onboardingStep), 3);
    EXPECT_TRUE(onboardingLines().isEmpty());
}

// The second getStarted neither calls the completion again nor logs. After that, back and
// continueToNextStep leave the step at 11.
TEST_F(OnboardingViewModelTest, GetStartedLogsAndCompletesOnceThenNothingMoves) {
    m_defaults.setValue(SettingsKeys::onboardingStep, 11);
    OnboardingViewModel wizard = makeWizard();
    wizard.getStarted();
    wizard.getStarted();
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(onboardingLines(),
              QStringList{QStringLiteral("[Onboarding] GET STARTED clicked — calling completeOnboarding()")});
    EXPECT_TRUE(wizard.hasFinished());
    wizard.back();
    wizard.continueToNextStep();
    EXPECT_EQ(wizard.currentStep(), OnboardingStep::accessingApp) << "a finished wizard no longer moves";
    EXPECT_EQ(onboardingLines().size(), 1);
}

// Each of the four permission pages is built for a session that is not Wayland, and its symbol,
// colour, title, text, button and skip offer are compared. Speech recognition is the only one
// offering skip for now, and no explanation mentions System Settings or Mac.
TEST(PermissionPageModel, TextsSayWhatIsTrueOnLinux) {
    const struct {
        OnboardingStep step;
        const char* symbol;
        PermissionPageModel::SymbolColor color;
        const char* title;
        const char* explanation;
        const char* action;
        bool skipForNow;
    } cases[] = {
        {OnboardingStep::microphone, "mic.fill", PermissionPageModel::SymbolColor::blue, "Microphone Access",
         "Quorvel needs access to your microphone to transcribe your speech.", "Grant Microphone Access",
         false},
        {OnboardingStep::speechRecognition, "waveform.badge.mic", PermissionPageModel::SymbolColor::teal,
         "Offline Speech Recognition",
         "Enable on-device speech recognition for private,\noffline transcription — no data leaves this "
         "computer.",
         "Enable Speech Recognition", true},
        {OnboardingStep::accessibility, "hand.raised.fill", PermissionPageModel::SymbolColor::orange,
         "Accessibility Access",
         "Required to paste transcribed text into other apps.\nAn X11 session allows this without any "
         "setting.",
         "Check Access", false},
        {OnboardingStep::inputMonitoring, "keyboard.fill", PermissionPageModel::SymbolColor::purple,
         "Input Monitoring",
         "Required for the global hotkey to work.\nAn X11 session allows this without any setting.",
         "Check Access", false},
    };
    for (const auto& c : cases) {
        const PermissionPageModel page(c.step, false);
        EXPECT_EQ(page.symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(page.symbolColor(), c.color);
        EXPECT_EQ(page.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(page.explanation(), QString::fromUtf8(c.explanation));
        EXPECT_EQ(page.actionTitle(), QString::fromUtf8(c.action));
        EXPECT_EQ(page.offersSkipForNow(), c.skipForNow);
        EXPECT_FALSE(page.explanation().contains(QStringLiteral("System Settings")));
        EXPECT_FALSE(page.explanation().contains(QStringLiteral("Mac")));
    }
}

// A granted page shows granted with no text, even with a stale reason. A missing or
// whitespace-only reason gives nothing, and any other reason becomes a hint. Of these cases, only
// input monitoring under Wayland appends the sign-out line.
TEST(PermissionPageModel, StatusShowsGrantedOrWhyNot) {
    using Kind = PermissionPageModel::Status::Kind;
    const QString wayland =
        QStringLiteral("Global shortcuts need an X11 session: this Wayland session does not let "
                       "applications watch the keyboard.");
    const QString hungServer = QStringLiteral("The sound server (PulseAudio) did not answer within 2000 ms.");
    const struct {
        OnboardingStep step;
        bool waylandSession;
        bool granted;
        QString reason;
        PermissionPageModel::Status expected;
    } cases[] = {
        {OnboardingStep::microphone, false, true, {}, {Kind::granted, {}}},
        {OnboardingStep::microphone, false, false, {}, {Kind::nothing, {}}},
        // A sound server that failed is named, on Wayland too: it is no matter of the session type.
        {OnboardingStep::microphone, true, false, hungServer, {Kind::hint, hungServer}},
        {OnboardingStep::speechRecognition, true, false, {}, {Kind::nothing, {}}},
        {OnboardingStep::accessibility, false, true, QStringLiteral("stale"), {Kind::granted, {}}},
        {OnboardingStep::accessibility,
         false,
         false,
         QStringLiteral("The X server does not offer the XTest extension, which types the keys."),
         {Kind::hint,
          QStringLiteral("The X server does not offer the XTest extension, which types the keys.")}},
        {OnboardingStep::inputMonitoring,
         true,
         false,
         wayland,
         {Kind::hint,
          wayland + QStringLiteral("\nTo use it, sign out and choose an X11 (Xorg) session on the "
                                   "login screen.")}},
        {OnboardingStep::inputMonitoring, true, false, QStringLiteral("  "), {Kind::nothing, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PermissionPageModel(c.step, c.waylandSession).status(c.granted, c.reason), c.expected)
            << onboardingStepRawValue(c.step) << " " << c.reason.toStdString();
}

TEST(ReadyPageModel, SentenceNamesTheShortcutAndRowsKeepTheirOrder) {
    EXPECT_EQ(
        ReadyPageModel::sentence(QStringLiteral("Alt")),
        QStringLiteral("Press Alt to start dictating.\nYour text will appear wherever your cursor is."));
    // The four flags are in row order: the first two granted, the last two not.
    const QList<ReadyPageModel::Row> rows = ReadyPageModel::rows({true, true, false, false});
    QStringList names;
    QStringList symbols;
    for (const auto& row : rows) {
        names << row.name;
        symbols << row.symbol();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Microphone"), QStringLiteral("Accessibility"),
                                  QStringLiteral("Input Monitoring"), QStringLiteral("Speech Recognition")}));
    EXPECT_EQ(symbols,
              (QStringList{QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill"),
                           QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark.circle.fill")}));
}

// The pulse starts at scale 1 and opacity 0.3 and grows to 1.4 over a 1.2 s cycle. Opacity falls
// linearly with scale, 0.3 × (1.4 − scale) / 0.4, so scale 1.2 gives 0.15. At 1.2 s a new cycle
// starts at rest, and negative time gives rest.
TEST(OnboardingAnimationCurves, PulseGrowsAndFadesThenStartsOverFromRest) {
    using Curves = OnboardingAnimationCurves;
    EXPECT_DOUBLE_EQ(Curves::pulse(0).scale, 1.0);
    EXPECT_DOUBLE_EQ(Curves::pulse(0).opacity, 0.3);
    double lastScale = 1.0;
    // Steps of 0.1 stop before 1.2, so the loop samples about 0.1 to 1.1 s of the first cycle.
    for (double t = 0.1; t < 1.2; t += 0.1) {
        const Curves::Pulse pulse = Curves::pulse(t);
        EXPECT_GT(pulse.scale, lastScale) << t;
        EXPECT_NEAR(pulse.opacity, 0.3 * (1.4 - pulse.scale) / 0.4, 1e-9) << "scale and fade move together";
        lastScale = pulse.scale;
    }
    EXPECT_GT(Curves::pulse(0.6).scale, 1.2) << "ease-out: more than half the growth by half time";
    EXPECT_NEAR(Curves::pulse(1.1999).scale, 1.4, 1e-3);
    EXPECT_NEAR(Curves::pulse(1.1999).opacity, 0.0, 1e-3);
    EXPECT_NEAR(Curves::pulse(1.2).scale, 1.0, 1e-9) << "no reversing: a new cycle starts at rest";
    // 3.0 s is two full 1.2 s cycles plus 0.6, so it must equal the value at 0.6.
    EXPECT_NEAR(Curves::pulse(3.0).scale, Curves::pulse(0.6).scale, 1e-9);
    EXPECT_DOUBLE_EQ(Curves::pulse(-5).scale, 1.0);
}

// The breath goes from 0.95 at 0 to 1.05 at 1 s and back to 0.95 at 2 s, symmetric about 1 s, so
// 0.3 and 1.7 give the same scale.
TEST(OnboardingAnimationCurves, BreathSwingsBetweenTheTwoScalesAndBack) {
    using Curves = OnboardingAnimationCurves;
    EXPECT_DOUBLE_EQ(Curves::breath(0), 0.95);
    EXPECT_NEAR(Curves::breath(0.5), 1.0, 1e-9);
    EXPECT_NEAR(Curves::breath(1.0), 1.05, 1e-9);
    EXPECT_NEAR(Curves::breath(1.5), 1.0, 1e-9);
    EXPECT_NEAR(Curves::breath(2.0), 0.95, 1e-9);
    EXPECT_NEAR(Curves::breath(0.3), Curves::breath(1.7), 1e-9) << "the way back mirrors the way out";
    // A linear swing of 0.1 over 1 s would be 0.01 above 0.95 at 0.1 s; the eased curve must stay
    // below that.
    EXPECT_LT(Curves::breath(0.1) - 0.95, 0.1 * 0.1) << "ease-in: slow to leave rest";
}

} // namespace
} // namespace quorvel
