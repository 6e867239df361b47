// The whole program as a user starts it: the real binary in the desktop session, each run with
// a profile of its own, the cloud answered by FakeCloud, keys typed on the Xvfb keyboard.
#include "DesktopFixtures.h"
#include "QuorvelProcess.h"
#include "account/AuthTestSupport.h"

#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "support/FakeCloud.h"
#include "support/FakeWebSocketConnection.h"
#include "support/FakeWebSocketEndpoint.h"
#include "support/VirtualMicrophone.h"
#include "support/XKeyboard.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

const QString spoken = QStringLiteral("please send the report today");
const QString cleaned = QStringLiteral("Please send the report today.");

/// Types `text` on the Xvfb keyboard (US layout), as a user would.
void typeText(XKeyboard& keyboard, const QString& text) {
    for (const QChar c : text) {
        QByteArray name;
        bool shift = false;
        if (c == u'@') {
            name = "2";
            shift = true;
        } else if (c == u'.') {
            name = "period";
        } else {
            shift = c.isUpper();
            name = QString(c.toLower()).toLatin1();
        }
        if (shift)
            keyboard.press("Shift_L");
        keyboard.press(name.constData());
        keyboard.release(name.constData());
        if (shift)
            keyboard.release("Shift_L");
        QTest::qWait(15);
    }
}

void tap(XKeyboard& keyboard, const char* key, bool shift = false) {
    if (shift)
        keyboard.press("Shift_L");
    keyboard.press(key);
    keyboard.release(key);
    if (shift)
        keyboard.release("Shift_L");
    QTest::qWait(50);
}

class ApplicationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        ASSERT_TRUE(m_keyboard.isValid());
        m_cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .answer(FakeAnswer::status(200, spoken.toUtf8()));
        const QJsonObject reply{
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), cleaned}}}}}}};
        m_cloud.route("POST", QStringLiteral("/v1/chat/completions")).answer(FakeAnswer::json(200, reply));
    }

    /// A profile with a developer key pointed at FakeCloud and onboarding done.
    void prepareKeyedProfile(QuorvelProcess& program) {
        program.environment().insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-e2e-test"));
        program.environment().insert(QStringLiteral("OPENAI_BASE_URL"),
                                     m_cloud.url(QStringLiteral("/")).toString());
        UserDefaults defaults(program.configFile());
        defaults.setValue(SettingsKeys::isOnboardingComplete, true);
        defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("cloud"));
        defaults.setValue(SettingsKeys::pauseAudioDuringDictation, false);
    }

    /// Starts `program` and waits until it is up (its tray icon shown).
    void startAndWaitForTray(QuorvelProcess& program) {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("[PERF] launch", 20000)) << program.log().toStdString();
        ASSERT_TRUE(program.waitForLine("isOnboardingComplete=", 5000)) << program.log().toStdString();
    }

    QStringList recordings(const QuorvelProcess& program) const {
        return QDir(program.recordingsFolder()).entryList({QStringLiteral("*.m4a")}, QDir::Files);
    }

    FakeCloud m_cloud;
    XKeyboard m_keyboard;
};

TEST_F(ApplicationEndToEnd, SignInThenOnboardingThenDashboardInTheSameWindow) {
    const QString access = tokenExpiringAt(double(QDateTime::currentSecsSinceEpoch() + 3600));
    m_cloud.route("POST", QStringLiteral("/auth/login"))
        .answer(FakeAnswer::json(200, {{"access_token", access},
                                       {"refresh_token", "refresh-1"},
                                       {"user", QJsonObject{{"email", "ann@example.com"}}}}));
    QuorvelProcess program;
    program.environment().insert(QStringLiteral("BACKEND_URL"), m_cloud.url(QStringLiteral("/")).toString());
    {
        // The wizard resumes at its last step, so one key press finishes it.
        UserDefaults defaults(program.configFile());
        defaults.setValue(SettingsKeys::onboardingStep, 11);
    }
    startAndWaitForTray(program);
    ASSERT_TRUE(program.waitForLine("[Router] showing login", 10000)) << program.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindowProcess() == program.pid(); }, 5000));
    QTest::qWait(300);

    // The e-mail field has the focus when the window opens.
    typeText(m_keyboard, QStringLiteral("ann@example.com"));
    tap(m_keyboard, "Tab");
    typeText(m_keyboard, QStringLiteral("secretpassword"));
    tap(m_keyboard, "Return");
    ASSERT_TRUE(program.waitForLine("[Router] showing onboarding", 10000)) << program.log().toStdString();
    const auto logins = m_cloud.requestsTo("POST", QStringLiteral("/auth/login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_TRUE(logins[0].body.contains("ann@example.com"));

    // Backwards from nothing focused is the last control: "Get Started".
    QTest::qWait(300);
    tap(m_keyboard, "Tab", true);
    tap(m_keyboard, "space");
    ASSERT_TRUE(program.waitForLine("[Router] showing dashboard", 10000)) << program.log().toStdString();
    EXPECT_TRUE(program.hasLine("completeOnboarding() called"));
    EXPECT_EQ(program.log().count("[AppDelegate] Opening dashboard"), 1); // one window throughout

    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0);
}

TEST_F(ApplicationEndToEnd, KeyedAndOnboardedStartsInTheTrayAndDictatesIntoAnotherProgram) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--title"), QStringLiteral("Quorvel dictation target")}));
    ASSERT_TRUE(field.waitForLine("READY"));

    QuorvelProcess program;
    prepareKeyedProfile(program);
    startAndWaitForTray(program);
    EXPECT_TRUE(program.hasLine("(tray shown)"));
    EXPECT_TRUE(program.hasLine("isOnboardingComplete=true"));
    ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
        << program.log().toStdString();
    QTest::qWait(500); // past the first dashboard's 0.2 s, and the grabs in place
    EXPECT_FALSE(program.hasLine("[Router] showing")) << program.log().toStdString();
    ASSERT_EQ(activeWindowProcess(), field.pid());

    m_keyboard.press("Alt_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(spoken, 130));
    microphone.playSilence(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.waitUntilPlayed(10ms); }, 20000));
    m_keyboard.release("Alt_L");

    const auto typed = field.waitForLine("TEXT", 20000);
    ASSERT_TRUE(typed.has_value()) << program.log().toStdString();
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())), cleaned);

    QTest::qWait(500);
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    ModelContainer::Options store;
    store.storeFilePath = program.storeFile();
    const auto container = ModelContainer::open(store);
    const QList<Transcription> history = container->transcriptions().fetchAll();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].processedText, cleaned);
}

TEST_F(ApplicationEndToEnd, HandsFreeSessionIntoAGtkEntryEndsWithTheCleanedTextOnce) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    // Each commit of the realtime stream is one utterance; the clean-up joins them.
    QStringList utterances{QStringLiteral("hello there"), QStringLiteral("and the rest")};
    m_cloud.webSocket(QStringLiteral("/v1/realtime"))
        .onFrame([&utterances](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() != QStringLiteral("input_audio_buffer.commit"))
                return;
            const QString text = utterances.isEmpty() ? QString() : utterances.takeFirst();
            connection.sendText(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                            {"transcript", text}});
        });
    const QString whole = QStringLiteral("Hello there and the rest.");
    m_cloud.route("POST", QStringLiteral("/v1/chat/completions"))
        .answer(FakeAnswer::json(
            200, QJsonObject{{QStringLiteral("choices"),
                              QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                      QJsonObject{{QStringLiteral("content"), whole}}}}}}}));
    FixtureProcess entry;
    ASSERT_TRUE(entry.start(QStringLiteral("zenity"), {QStringLiteral("--entry")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocusProcess() == entry.pid(); }, 10000));

    QuorvelProcess program;
    prepareKeyedProfile(program);
    UserDefaults(program.configFile())
        .setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
    startAndWaitForTray(program);
    ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
        << program.log().toStdString();
    QTest::qWait(500);
    ASSERT_EQ(activeWindowProcess(), entry.pid());

    const auto handsFree = [&] {
        m_keyboard.press("Alt_L");
        tap(m_keyboard, "space");
        m_keyboard.release("Alt_L");
    };
    handsFree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(QStringLiteral("hello there"), 130));
    microphone.playSilence(2500ms); // a pause: the first utterance is typed
    microphone.play(microphone.speech(QStringLiteral("and the rest"), 130));
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.waitUntilPlayed(10ms); }, 20000));
    handsFree();
    ASSERT_TRUE(program.waitForLine("Batch AI cleanup", 20000)) << program.log().toStdString();
    QTest::qWait(1500); // the paste over the selected pieces lands

    tap(m_keyboard, "Return");
    EXPECT_EQ(QString::fromUtf8(entry.waitForExit()).trimmed(), whole) << program.log().toStdString();
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0);
}

TEST_F(ApplicationEndToEnd, SecondStartOpensTheFirstOnesDashboardAndExits) {
    QuorvelProcess first;
    prepareKeyedProfile(first);
    startAndWaitForTray(first);
    QTest::qWait(500);
    EXPECT_FALSE(first.hasLine("[Router] showing"));

    // The same user's second and third starts at the same moment: the same profile and runtime
    // folder. Both hand over to the first and end.
    QuorvelProcess second;
    QuorvelProcess third;
    second.environment() = first.environment();
    third.environment() = first.environment();
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(third.start());
    EXPECT_EQ(second.waitForExit(10000), 0) << second.log().toStdString();
    EXPECT_EQ(third.waitForExit(10000), 0) << third.log().toStdString();
    EXPECT_TRUE(first.waitForLine("[Router] showing dashboard", 5000)) << first.log().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(first.log().count("[AppDelegate] Opening dashboard"), 1); // raised again, never a second window

    first.terminate();
    EXPECT_EQ(first.waitForExit(10000), 0);
}

TEST_F(ApplicationEndToEnd, TerminatedDuringARecordingLeavesNoRecordingAndExitsZero) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    QuorvelProcess program;
    prepareKeyedProfile(program);
    startAndWaitForTray(program);
    ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
        << program.log().toStdString();
    QTest::qWait(500);

    m_keyboard.press("Alt_L");
    const bool recording = QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000);
    microphone.play(microphone.speech(spoken, 130));
    QTest::qWait(300);
    program.terminate();
    const int status = program.waitForExit(10000);
    m_keyboard.release("Alt_L");
    ASSERT_TRUE(recording) << program.log().toStdString();
    EXPECT_EQ(status, 0) << program.log().toStdString();
    EXPECT_TRUE(recordings(program).isEmpty()) << recordings(program).join(u' ').toStdString();
}

} // namespace
} // namespace quorvel::test
