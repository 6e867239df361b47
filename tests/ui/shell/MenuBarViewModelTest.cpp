/*
 * Exercises the menu bar's view model without any widgets. Each test builds a model over a
 * UserDefaults file in a temporary directory and a set of action callbacks that only record what
 * they receive. It then drives the model through its setters and checks the derived texts, flags
 * and callback calls. The static helpers barHeight and animatedBarHeight are checked directly
 * against worked numbers, so their curves are pinned here rather than through timing. Language
 * names are read back from the stored setting, so a value written through m_defaults shows up in
 * the model's next answer.
 */
#include "ui/shell/MenuBarViewModel.h"

#include "core/AppState.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyBindingStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

class MenuBarViewModelTest : public ::testing::Test {
protected:
    // m_dir is declared before m_defaults and fields initialize in declaration order, so the
    // temporary directory already exists when the settings file path is built from it.
    MenuBarViewModelTest()
        : m_defaults(m_dir.filePath(QStringLiteral("Quorvel.conf"))) {
        // Each callback appends to or counts into a fixture field, so a test can tell whether the
        // model invoked an action and with which text.
        MenuBarViewModel::Actions actions;
        actions.copy = [this](const QString& text) { copied << text; };
        actions.paste = [this](const QString& text) { pasted << text; };
        actions.openDashboard = [this] { ++dashboards; };
        actions.quit = [this] { ++quits; };
        // The model is built in the body, after the actions it receives are filled in.
        m_model = std::make_unique<MenuBarViewModel>(m_defaults, actions);
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    std::unique_ptr<MenuBarViewModel> m_model;
    QStringList copied;
    QStringList pasted;
    int dashboards = 0;
    int quits = 0;
};

TEST_F(MenuBarViewModelTest, StatusTextAndBarsFollowTheDictationState) {
    const struct {
        RecordingState state;
        const char* text;
        bool bars;
    } cases[] = {
        {RecordingState::idle, "Ready", false},
        {RecordingState::recording, "Listening...", true},
        {RecordingState::processing, "Processing...", false},
        {RecordingState::processingHandsFree, "Cleaning up...", false},
    };
    // One model goes through all four states in turn, so each row also checks that leaving a state
    // resets the bars flag; only recording shows bars.
    for (const auto& c : cases) {
        m_model->setRecordingState(c.state);
        EXPECT_EQ(m_model->statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(m_model->showsLevelBars(), c.bars) << c.text;
    }
}

// The order matters: credentials alone give the cloud message, an error set on top of it must win,
// and only clearing both returns the empty notice.
TEST_F(MenuBarViewModelTest, TheNoticeIsTheFailureElseWhatTheCloudLacks) {
    EXPECT_EQ(m_model->notice(), QString());
    m_model->setNeedsCloudCredentials(true);
    EXPECT_EQ(m_model->notice(), AppState::cloudCredentialsNeededMessage);
    m_model->setErrorMessage(QStringLiteral("No audio recorded."));
    EXPECT_EQ(m_model->notice(), QStringLiteral("No audio recorded.")) << "the failure comes first";
    // Both are cleared before the last check, since either one alone would still leave a notice.
    m_model->setErrorMessage(QString());
    m_model->setNeedsCloudCredentials(false);
    EXPECT_EQ(m_model->notice(), QString());
}

// Level 0 puts every bar at its 4 px floor; at full level the bars reach 60 %, 100 % and 80 % of
// the 12 px range above it (4 + 12 × 0.6 = 11.2, 16, 4 + 12 × 0.8 = 13.6).
TEST_F(MenuBarViewModelTest, BarHeightsAtSilenceAndFullLevel) {
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(MenuBarViewModel::barHeight(i, 0.0f), 4.0);
    EXPECT_NEAR(MenuBarViewModel::barHeight(0, 1.0f), 11.2, 1e-9);
    EXPECT_NEAR(MenuBarViewModel::barHeight(1, 1.0f), 16.0, 1e-9);
    EXPECT_NEAR(MenuBarViewModel::barHeight(2, 1.0f), 13.6, 1e-9);
}

TEST_F(MenuBarViewModelTest, BarsEaseToTheNewHeightAndBackAfterTheirDelays) {
    struct Case {
        int bar;
        int ms;
        double height; // from 4 to 16 pixels
    };
    // Bar 0 rises from 4 to 16 over 300 ms and falls back over the next 300, a 600 ms cycle, so
    // 900 ms is again at the top. Bar 1 runs the same curve 100 ms later and bar 2 200 ms later,
    // so bar 2 at 800 ms is 600 ms into its own cycle and back at 4.
    const Case cases[] = {
        {0, 0, 4},
        {0, 150, 10},
        {0, 300, 16},
        {0, 450, 10},
        {0, 600, 4},
        {0, 900, 16},
        {1, 100, 4},
        {1, 250, 10},
        {1, 400, 16},
        {2, 200, 4},
        {2, 350, 10},
        {2, 800, 4},
        {0, 75, 4 + 12 * 0.125}, // ease-in: slow at first (a quarter of the way in time, an eighth in height)
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MenuBarViewModel::animatedBarHeight(c.bar, 4, 16, std::chrono::milliseconds(c.ms)),
                    c.height, 1e-9)
            << "bar " << c.bar << " at " << c.ms << " ms";
    }
}

// The name falls back to English both for an absent key and for an unrecognized code, while the
// list holds ten entries ending with "auto".
TEST_F(MenuBarViewModelTest, LanguageNamesForStoredCodes) {
    EXPECT_EQ(m_model->languageName(), QStringLiteral("English")); // absent: the default "en"
    m_defaults.setValue(SettingsKeys::language, QStringLiteral("auto"));
    EXPECT_EQ(m_model->languageName(), QStringLiteral("Auto-detect"));
    m_defaults.setValue(SettingsKeys::language, QStringLiteral("xx"));
    EXPECT_EQ(m_model->languageName(), QStringLiteral("English"));
    EXPECT_EQ(m_model->language(), QStringLiteral("xx")); // kept until the user picks one
    ASSERT_EQ(MenuBarViewModel::languages().size(), 10);
    EXPECT_EQ(MenuBarViewModel::languages().last().code, QStringLiteral("auto"));
}

TEST_F(MenuBarViewModelTest, ChoosingAutoDetectStoresAuto) {
    // The spy is attached before the choice so its signals are counted; the test asks for at least
    // one, not exactly one.
    QSignalSpy changed(m_model.get(), &MenuBarViewModel::changed);
    m_model->chooseLanguage(QStringLiteral("auto"));
    EXPECT_EQ(m_defaults.value(SettingsKeys::language).toString(), QStringLiteral("auto"));
    EXPECT_EQ(m_model->languageName(), QStringLiteral("Auto-detect"));
    EXPECT_GE(changed.count(), 1);
}

// Copy and paste are guarded by the transcript: with none set, neither callback runs; once
// setLastTranscription gives text, each runs once with that text.
TEST_F(MenuBarViewModelTest, EmptyTranscriptNeitherCopiesNorPastes) {
    EXPECT_FALSE(m_model->hasTranscript());
    m_model->copy();
    m_model->paste();
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(pasted.isEmpty());

    m_model->setLastTranscription(QStringLiteral("Send the report."));
    m_model->copy();
    m_model->paste();
    EXPECT_EQ(copied, QStringList{QStringLiteral("Send the report.")});
    EXPECT_EQ(pasted, QStringList{QStringLiteral("Send the report.")});
}

TEST_F(MenuBarViewModelTest, HintAndBadgesNameTheCurrentShortcuts) {
    // The settings file is fresh with nothing stored, so the hint and badges come from the
    // bindings the model has without any saved shortcut.
    EXPECT_EQ(m_model->emptyHint(), QStringLiteral("Hold Alt to start dictating"));
    EXPECT_EQ(MenuBarViewModel::quitShortcut(), QStringLiteral("Ctrl + Q"));
    // The paste-last binding's own shortcut (Command + Option + V), in Linux key names.
    EXPECT_EQ(m_model->pasteShortcut(), QStringLiteral("Alt + Super + V"));
    // openDashboard and quit each reach their callback once per call.
    m_model->openDashboard();
    m_model->quit();
    EXPECT_EQ(dashboards, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace quorvel::test
