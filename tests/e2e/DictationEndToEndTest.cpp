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
#include "support/SessionSoundServer.h"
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

    /// Starts the target field, then the production graph with its shortcuts on.
    AppState& startProgram(FixtureProcess& field) {
        EXPECT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                                {QStringLiteral("--title"), QStringLiteral("Quorvel dictation target")}));
        EXPECT_TRUE(field.waitForLine("READY"));
        m_services =
            std::make_unique<AppServices>(PlatformBackends::forThisSession(), *m_defaults, m_indicator);
        AppState& state = m_services->appState();
        state.setModelContainer(m_container.get());
        QSignalSpy applied(&m_services->hotkeyManager(), &HotkeyManager::bindingsApplied);
        state.setup();
        EXPECT_TRUE(m_services->hotkeyManager().isEnabled() ||
                    QTest::qWaitFor([&] { return m_services->hotkeyManager().isEnabled(); }, 10000));
        EXPECT_TRUE(applied.count() > 0 || applied.wait(10000));
        return state;
    }

    /// Holds Alt while the spoken words play; false when the hold started no recording.
    bool holdAltAndSpeak(AppState& state) {
        m_keyboard.press("Alt_L");
        const bool recording =
            QTest::qWaitFor([&] { return state.recordingState() == RecordingState::recording; }, 5000);
        if (recording) {
            m_microphone.play(m_microphone.speech(spoken, 130));
            m_microphone.playSilence(300ms);
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_microphone.waitUntilPlayed(10ms); }, 20000));
        }
        m_keyboard.release("Alt_L");
        return recording;
    }

    /// One Alt hold with the spoken words; the text the field then holds, or nothing when the
    /// dictation never recorded or typed nothing.
    std::optional<QString> dictate(FixtureProcess& field, AppState& state) {
        if (!holdAltAndSpeak(state))
            return std::nullopt;
        const auto typed = field.waitForLine("TEXT", 20000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.recordingState() == RecordingState::idle; }, 10000));
        if (!typed)
            return std::nullopt;
        return QString::fromUtf8(QByteArray::fromBase64(typed->trimmed()));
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
    AppState& state = startProgram(field);
    ASSERT_FALSE(HasFailure());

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

// The sound server stops for 5 s (longer than a single reconnect attempt waits) and starts again
// between two dictations, as a desktop's does on updates: the second dictation records and types.
TEST_F(DictationEndToEnd, DictatesAgainAfterTheSoundServerRestarted) {
    SessionSoundServer server;
    if (!server.isAvailable())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    FixtureProcess field;
    AppState& state = startProgram(field);
    ASSERT_EQ(dictate(field, state), cleaned);

    ASSERT_TRUE(server.stop());
    QTest::qWait(5000);
    ASSERT_TRUE(server.start());
    // The field reports all it holds: the first dictation's words, then the second's.
    EXPECT_EQ(dictate(field, state), cleaned + cleaned);
    EXPECT_FALSE(state.errorMessage().has_value()) << state.errorMessage()->toStdString();
    EXPECT_EQ(m_container->transcriptions().fetchAll().size(), 2);
}

// The program starts before the sound server, as an autostart can at login. A press while no
// server is there fails with a message that names it; once the server is up, a dictation records.
TEST_F(DictationEndToEnd, DictatesOnceTheSoundServerComesUpAfterTheProgram) {
    SessionSoundServer server;
    if (!server.isAvailable())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    ASSERT_TRUE(server.stop());
    FixtureProcess field;
    AppState& state = startProgram(field);

    m_keyboard.press("Alt_L");
    const bool failed = QTest::qWaitFor([&] { return state.errorMessage().has_value(); }, 5000);
    m_keyboard.release("Alt_L");
    ASSERT_TRUE(failed) << "a press without a sound server gave no message";
    EXPECT_TRUE(state.errorMessage()->startsWith(QStringLiteral("Failed to start recording: ")));
    EXPECT_TRUE(state.errorMessage()->contains(QStringLiteral("sound server")))
        << state.errorMessage()->toStdString();
    EXPECT_EQ(state.recordingState(), RecordingState::idle);
    EXPECT_FALSE(m_indicator.isShown());

    ASSERT_TRUE(server.start());
    EXPECT_EQ(dictate(field, state), cleaned);
    EXPECT_EQ(m_container->transcriptions().fetchAll().size(), 1);
}

// A key the service refuses: the message quotes the service's own words, not its JSON, and nothing
// is typed.
TEST_F(DictationEndToEnd, ARefusedUploadSaysWhyInWordsAPersonCanRead) {
    m_cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
        .answer(
            FakeAnswer::rawJson(401, R"({"error": {"message": "Incorrect API key provided: sk-e2e***test.",
                                                    "type": "invalid_request_error"}})"));
    FixtureProcess field;
    AppState& state = startProgram(field);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(holdAltAndSpeak(state));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.errorMessage().has_value(); }, 20000));
    EXPECT_EQ(
        *state.errorMessage(),
        QStringLiteral("Transcription failed: API error (401): Incorrect API key provided: sk-e2e***test."));
    EXPECT_FALSE(field.waitForLine("TEXT", 500).has_value());
}

} // namespace
} // namespace quorvel::test
