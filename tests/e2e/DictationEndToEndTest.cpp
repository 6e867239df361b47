// One dictation as a user makes it: Alt held on the X server's keyboard, speech on the virtual
// microphone, the upload and the clean-up answered by FakeCloud, the text pasted into another
// application's field, which keeps the focus while the indicator floats above it.
#include "DesktopFixtures.h"

#include "core/AppServices.h"
#include "core/AppState.h"
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "support/FakeCloud.h"
#include "support/VirtualMicrophone.h"
#include "support/XKeyboard.h"
#include "system/HotkeyManager.h"
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/FloatingPanelController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

const QString spoken = QStringLiteral("please send the report today");
const QString cleaned = QStringLiteral("Please send the report today.");

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !m_microphone.isAvailable())
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        ASSERT_TRUE(m_keyboard.isValid());
        ASSERT_TRUE(m_dir.isValid());
        m_cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .answer(FakeAnswer::status(200, spoken.toUtf8()));
        const QJsonObject reply{
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), cleaned}}}}}}};
        m_cloud.route("POST", QStringLiteral("/v1/chat/completions")).answer(FakeAnswer::json(200, reply));
        // The production graph reads its service roots and key from the environment.
        qputenv("OPENAI_BASE_URL", m_cloud.url(QStringLiteral("/")).toString().toUtf8());
        qputenv("OPENAI_API_KEY", "sk-e2e-test");

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("Quorvel.conf")));
        m_defaults->setValue(SettingsKeys::isOnboardingComplete, true);
        m_defaults->setValue(SettingsKeys::transcriptionEngine, QStringLiteral("cloud"));
        m_defaults->setValue(SettingsKeys::pauseAudioDuringDictation, false);
        ModelContainer::Options store;
        store.storeFilePath = m_dir.filePath(QStringLiteral("Quorvel.store"));
        m_container = ModelContainer::open(store);
    }

    void TearDown() override {
        m_services.reset();
        qunsetenv("OPENAI_BASE_URL");
        qunsetenv("OPENAI_API_KEY");
    }

    QTemporaryDir m_dir;
    FakeCloud m_cloud;
    VirtualMicrophone m_microphone;
    XKeyboard m_keyboard;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<ModelContainer> m_container;
    FloatingPanelController m_indicator;
    std::unique_ptr<AppServices> m_services;
};

TEST_F(DictationEndToEnd, HeldAltTypesTheCleanedWordsIntoAnotherApplication) {
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--title"), QStringLiteral("Quorvel dictation target")}));
    ASSERT_TRUE(field.waitForLine("READY"));

    m_services = std::make_unique<AppServices>(PlatformBackends::forThisSession(), *m_defaults, m_indicator);
    AppState& state = m_services->appState();
    state.setModelContainer(m_container.get());
    QSignalSpy applied(&m_services->hotkeyManager(), &HotkeyManager::bindingsApplied);
    state.setup();
    ASSERT_TRUE(m_services->hotkeyManager().isEnabled() ||
                QTest::qWaitFor([&] { return m_services->hotkeyManager().isEnabled(); }, 10000));
    ASSERT_TRUE(applied.count() > 0 || applied.wait(10000));

    X11FrontWindowReader frontWindow;
    const auto before = frontWindow.frontWindow();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->processId, field.pid());

    bool indicatorShown = false;
    QObject::connect(&m_indicator, &FloatingPanelController::panelChanged, &m_indicator,
                     [&] { indicatorShown = indicatorShown || m_indicator.isShown(); });

    m_keyboard.press("Alt_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.recordingState() == RecordingState::recording; }, 5000));
    m_microphone.play(m_microphone.speech(spoken, 130));
    m_microphone.playSilence(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_microphone.waitUntilPlayed(10ms); }, 20000));
    m_keyboard.release("Alt_L");

    const auto typed = field.waitForLine("TEXT", 20000);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())), cleaned);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.recordingState() == RecordingState::idle; }, 10000));

    EXPECT_TRUE(indicatorShown);
    EXPECT_FALSE(m_indicator.isShown());
    const auto after = frontWindow.frontWindow();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->windowId, before->windowId);
    EXPECT_FALSE(state.errorMessage().has_value()) << state.errorMessage()->toStdString();

    const QList<Transcription> history = m_container->transcriptions().fetchAll();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].rawText, spoken);
    EXPECT_EQ(history[0].processedText, cleaned);
    EXPECT_EQ(m_cloud.requestsTo("POST", QStringLiteral("/v1/audio/transcriptions")).size(), 1);
    EXPECT_EQ(m_cloud.requestsTo("POST", QStringLiteral("/v1/chat/completions")).size(), 1);
}

} // namespace
} // namespace quorvel::test
