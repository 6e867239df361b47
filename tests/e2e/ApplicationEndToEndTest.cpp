// The whole program as a user starts it: the real binary in the desktop session, each run with
// a profile of its own, the cloud answered by FakeCloud, keys typed on the Xvfb keyboard.
#include "DesktopFixtures.h"
#include "QuorvelProcess.h"
#include "account/AuthTestSupport.h"

#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11ClipboardKeeperLauncher.h"
#include "platform/x11/X11SelectionReader.h"
#include "support/FakeCloud.h"
#include "support/FakeWebSocketConnection.h"
#include "support/FakeWebSocketEndpoint.h"
#include "support/KeyboardLayout.h"
#include "support/SessionSoundServer.h"
#include "support/VirtualMicrophone.h"
#include "support/XKeyboard.h"
#include "support/XMouse.h"

#include "../system/TestImage.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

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

const QString handsFreeCleaned = QStringLiteral("Hello there and the rest.");

/// How a hands-free session ended: the field's text (selected with Ctrl+A and read from the
/// PRIMARY selection the field then owns), how many x the user typed meanwhile, and whether a
/// recording was under way after a press during the clean-up.
struct HandsFreeEnding {
    QString field;
    int typed = 0;
    bool recordedAgain = false;
};

/// What the user does from the stop of a hands-free session on.
enum class FromTheStop {
    nothing,
    typing,               // types 45 x, one every 150 ms
    pressAgainThenEscape, // Ctrl+Alt+Space 0.5 s after the stop, Escape 1 s later
};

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
        // Written as the OpenAI client libraries document it, with the API version.
        program.environment().insert(QStringLiteral("OPENAI_BASE_URL"),
                                     m_cloud.url(QStringLiteral("/v1")).toString());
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

    /// Another application's text field, which takes the focus as it opens.
    static void startTextField(FixtureProcess& field, const QStringList& options = {}) {
        ASSERT_TRUE(field.start(
            fixtureProgram(QStringLiteral("quorvel_test_textfield")),
            QStringList{QStringLiteral("--title"), QStringLiteral("Quorvel dictation target")} + options));
        ASSERT_TRUE(field.waitForLine("READY"));
    }

    /// A dictation as a user makes it: Alt held while the virtual microphone says `spoken`.
    void holdAltAndSay(QuorvelProcess& program, VirtualMicrophone& microphone, int wordsPerMinute = 130) {
        m_keyboard.press("Alt_L");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
            << program.log().toStdString();
        microphone.play(microphone.speech(spoken, wordsPerMinute));
        microphone.playSilence(300ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.waitUntilPlayed(10ms); }, 20000));
        m_keyboard.release("Alt_L");
    }

    /// Waits until `program`'s shortcuts are in place, with `front`'s window still in front.
    static void shortcutsReadyBeside(QuorvelProcess& program, qint64 front) {
        ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
            << program.log().toStdString();
        QTest::qWait(500); // past the first dashboard's 0.2 s, and the grabs in place
        ASSERT_EQ(activeWindowProcess(), front);
    }

    /// A text field in front, then the keyed program with its shortcuts in place.
    void startInTrayBesideAField(QuorvelProcess& program, FixtureProcess& field,
                                 const QStringList& fieldOptions = {}) {
        ASSERT_NO_FATAL_FAILURE(startTextField(field, fieldOptions));
        prepareKeyedProfile(program);
        startAndWaitForTray(program);
        ASSERT_NO_FATAL_FAILURE(shortcutsReadyBeside(program, field.pid()));
    }

    /// Dictates once into a text field with the push-to-talk key, then quits the program with
    /// SIGTERM.
    /// `quitTime`, when given, receives how long the program took to end after SIGTERM.
    void dictateAndQuit(QuorvelProcess& program, std::chrono::milliseconds* quitTime = nullptr) {
        VirtualMicrophone microphone;
        ASSERT_TRUE(microphone.isAvailable());
        FixtureProcess field;
        ASSERT_NO_FATAL_FAILURE(startTextField(field));
        ASSERT_NO_FATAL_FAILURE(shortcutsReadyBeside(program, field.pid()));
        ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
        const auto typed = field.waitForLine("TEXT", 20000);
        ASSERT_TRUE(typed.has_value()) << program.log().toStdString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())), cleaned);
        // The clipboard is given back once the paste has been fetched.
        QTest::qWait(1500);
        QElapsedTimer quitting;
        quitting.start();
        program.terminate();
        EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
        if (quitTime)
            *quitTime = std::chrono::milliseconds(quitting.elapsed());
    }

    /// Alt held, `chord` done `afterMs` into the hold, Alt let go `holdMs` later.
    void altWith(int afterMs, const std::function<void()>& chord, int holdMs = 400) {
        m_keyboard.press("Alt_L");
        QTest::qWait(afterMs);
        chord();
        QTest::qWait(holdMs);
        m_keyboard.release("Alt_L");
        QTest::qWait(300);
    }

    /// Alt held until the hold has started a dictation (its start logged), then `chord`, Alt let
    /// go 400 ms later.
    void altAfterItsStart(QuorvelProcess& program, const std::function<void()>& chord) {
        const QByteArray started("[PERF] startDictation total");
        const qsizetype before = program.log().count(started);
        m_keyboard.press("Alt_L");
        const bool starts = QTest::qWaitFor([&] { return program.log().count(started) > before; }, 10000);
        chord();
        QTest::qWait(400);
        m_keyboard.release("Alt_L");
        QTest::qWait(300);
        ASSERT_TRUE(starts) << program.log().toStdString();
    }

    /// After chords that started a dictation past the hold: it ends leaving nothing, no upload, no
    /// recording, no history, and the program still quits cleanly.
    void expectTheChordsLeftNothing(QuorvelProcess& program, VirtualMicrophone& microphone) {
        QTest::qWait(1500);
        microphone.drainFifo(); // nobody records the rest
        EXPECT_EQ(m_cloud.requestsTo("POST", QStringLiteral("/v1/audio/transcriptions")).size(), 0);
        EXPECT_TRUE(recordings(program).isEmpty());
        program.terminate();
        EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
        ModelContainer::Options store;
        store.storeFilePath = program.storeFile();
        EXPECT_TRUE(ModelContainer::open(store)->transcriptions().fetchAll().isEmpty());
    }

    HandsFreeEnding handsFreeInto(const QStringList& fieldCommand, std::chrono::milliseconds cleanupDelay,
                                  FromTheStop fromTheStop);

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
    ASSERT_TRUE(waitUntilInFront(program.pid()));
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

    // The wizard opens with its primary button focused: at the last step "Get Started".
    QTest::qWait(300);
    tap(m_keyboard, "Return");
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
    QuorvelProcess program;
    ASSERT_NO_FATAL_FAILURE(startInTrayBesideAField(program, field));
    EXPECT_TRUE(program.hasLine("(tray shown)"));
    EXPECT_TRUE(program.hasLine("isOnboardingComplete=true"));
    EXPECT_FALSE(program.hasLine("[Router] showing")) << program.log().toStdString();

    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));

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

// Alt is the modifier of the desktop's and the applications' own shortcuts: Alt+Tab and Alt+Left
// typed while the user talks record nothing that is uploaded, typed or kept.
TEST_F(ApplicationEndToEnd, AltChordsWhileTalkingDictateNothing) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    FixtureProcess field;
    QuorvelProcess program;
    ASSERT_NO_FATAL_FAILURE(startInTrayBesideAField(program, field));

    microphone.play(microphone.speech(spoken, 130));
    // Alt+Tab: Tab 80 ms into the hold. Alt+Left (a browser's Back): Left once the hold has
    // started a dictation, which the chord then ends.
    altWith(80, [this] { tap(m_keyboard, "Tab"); });
    ASSERT_NO_FATAL_FAILURE(altAfterItsStart(program, [this] { tap(m_keyboard, "Left"); }));
    EXPECT_FALSE(field.lastLine("TEXT").has_value()) << "typed into the field";
    expectTheChordsLeftNothing(program, microphone);
}

// Alt alone is pressed all day for other reasons. Taps, the Alt+Shift layout switch, an Alt+drag
// and AltGr on a German layout start no recording at all; Shift or a click after the hold ends
// the recording it started, leaving nothing. Only AltGr+Q's "@" reaches the field.
TEST_F(ApplicationEndToEnd, AltTapsLayoutSwitchDragsAndAltGrDictateNothing) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    XMouse pointer;
    ASSERT_TRUE(pointer.isValid());
    FixtureProcess field;
    QuorvelProcess program;
    ASSERT_NO_FATAL_FAILURE(startInTrayBesideAField(program, field));
    microphone.play(microphone.speech(spoken, 130));

    for (int taps = 0; taps < 3; ++taps)
        altWith(
            60, [] {}, 0);
    altWith(
        30, [this] { tap(m_keyboard, "Shift_L"); }, 0);
    // A window dragged with Alt, the drag starting 50 ms into the hold.
    altWith(
        50,
        [&pointer] {
            pointer.press(1);
            for (int step = 0; step < 10; ++step) {
                pointer.moveTo(300 + 20 * step, 300);
                QTest::qWait(50);
            }
            pointer.release(1);
        },
        0);
    {
        KeyboardLayout german({QStringLiteral("-layout"), QStringLiteral("de")});
        ASSERT_TRUE(german.isSet());
        QTest::qWait(300);
        m_keyboard.press("ISO_Level3_Shift");
        QTest::qWait(400);
        m_keyboard.press(m_keyboard.keycode("q"));
        m_keyboard.release(m_keyboard.keycode("q"));
        m_keyboard.release("ISO_Level3_Shift");
        const auto typed = field.waitForLine("TEXT", 5000);
        ASSERT_TRUE(typed.has_value());
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())), QStringLiteral("@"));
    }
    QTest::qWait(500);
    EXPECT_FALSE(program.log().contains("[PERF] startDictation total")) << program.log().toStdString();

    // After the hold: Shift, then a click. Each started a recording, which is wiped.
    ASSERT_NO_FATAL_FAILURE(altAfterItsStart(program, [this] { tap(m_keyboard, "Shift_L"); }));
    ASSERT_NO_FATAL_FAILURE(altAfterItsStart(program, [&pointer] {
        pointer.press(1);
        pointer.release(1);
    }));
    const std::optional<QByteArray> lastText = field.lastLine("TEXT");
    ASSERT_TRUE(lastText.has_value());
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(lastText->trimmed())), QStringLiteral("@"));
    expectTheChordsLeftNothing(program, microphone);
}

// A hands-free session of two utterances into a field (the program and its arguments), stopped
// with its shortcut; the clean-up answers after `cleanupDelay`; from the stop on the user does
// what `fromTheStop` says.
HandsFreeEnding ApplicationEndToEnd::handsFreeInto(const QStringList& fieldCommand,
                                                   std::chrono::milliseconds cleanupDelay,
                                                   FromTheStop fromTheStop) {
    HandsFreeEnding ending;
    VirtualMicrophone microphone;
    if (!microphone.isAvailable()) {
        ADD_FAILURE() << "needs the virtual microphone";
        return ending;
    }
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
    m_cloud.route("POST", QStringLiteral("/v1/chat/completions"))
        .answer(FakeAnswer::json(
                    200, QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{
                                          {QStringLiteral("message"),
                                           QJsonObject{{QStringLiteral("content"), handsFreeCleaned}}}}}}})
                    .after(cleanupDelay));
    FixtureProcess field;
    if (!field.start(fieldCommand.first(), fieldCommand.mid(1)) || !waitUntilInFront(field.pid())) {
        ADD_FAILURE() << fieldCommand.first().toStdString() << " did not come up";
        return ending;
    }

    QuorvelProcess program;
    prepareKeyedProfile(program);
    UserDefaults(program.configFile())
        .setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
    startAndWaitForTray(program);
    shortcutsReadyBeside(program, field.pid());

    // The hands-free shortcut: Ctrl+Alt+Space.
    const auto handsFree = [&] {
        m_keyboard.press("Control_L");
        m_keyboard.press("Alt_L");
        tap(m_keyboard, "space");
        m_keyboard.release("Alt_L");
        m_keyboard.release("Control_L");
    };
    handsFree();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(QStringLiteral("hello there"), 130));
    microphone.playSilence(2500ms); // a pause: the first utterance is typed
    microphone.play(microphone.speech(QStringLiteral("and the rest"), 130));
    EXPECT_TRUE(QTest::qWaitFor([&] { return microphone.waitUntilPlayed(10ms); }, 20000));
    handsFree();
    const auto cleanedUp = [&] { return program.log().contains("Batch AI cleanup"); };
    if (fromTheStop == FromTheStop::typing) {
        // Through the clean-up and well past it, as the replacement would run.
        for (; ending.typed < 45; ++ending.typed) {
            tap(m_keyboard, "x");
            QTest::qWait(100);
        }
    }
    if (fromTheStop == FromTheStop::pressAgainThenEscape) {
        QTest::qWait(500);
        handsFree();
        QTest::qWait(1000);
        ending.recordedAgain = !recordings(program).isEmpty();
        tap(m_keyboard, "Escape");
    }
    EXPECT_TRUE(QTest::qWaitFor(cleanedUp, 20000)) << program.log().toStdString();
    QTest::qWait(1500); // a paste over the selected pieces lands

    m_keyboard.press("Control_L");
    tap(m_keyboard, "a");
    m_keyboard.release("Control_L");
    X11SelectionReader selections;
    (void)QTest::qWaitFor(
        [&] {
            if (selections.ownerProcessId(SelectionReader::Selection::primary) != field.pid())
                return false;
            ending.field =
                selections.readText(SelectionReader::Selection::primary, 1000ms).value_or(QString());
            return true;
        },
        5000);
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0);
    return ending;
}

const QStringList gtkEntry{QStringLiteral("zenity"), QStringLiteral("--entry")};
const QStringList gtkTextView{QStringLiteral("zenity"), QStringLiteral("--text-info"),
                              QStringLiteral("--editable"), QStringLiteral("--filename=/dev/null")};

TEST_F(ApplicationEndToEnd, HandsFreeSessionIntoAGtkEntryEndsWithTheCleanedTextOnce) {
    const HandsFreeEnding ending = handsFreeInto(gtkEntry, 0ms, FromTheStop::nothing);
    EXPECT_EQ(ending.field, handsFreeCleaned);
}

// One dictation at a time: Ctrl+Alt+Space soon after a stop whose clean-up takes 4 s records
// nothing while the clean-up runs (the mode is on and waits for it), and Escape then turns the
// mode off and lets the stop go on, so the cleaned text still replaces the typed pieces.
TEST_F(ApplicationEndToEnd, APressDuringAHandsFreeCleanUpRecordsNothingAndEscapeLetsTheCleanUpFinish) {
    // A Qt field: Escape would close a GTK dialog.
    const QStringList qtField{fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                              QStringLiteral("--title"), QStringLiteral("Quorvel dictation target")};
    const HandsFreeEnding ending = handsFreeInto(qtField, 4000ms, FromTheStop::pressAgainThenEscape);
    EXPECT_FALSE(ending.recordedAgain) << "the press during the clean-up started a recording";
    EXPECT_EQ(ending.field, handsFreeCleaned);
}

// The user goes on typing from the stop while the clean-up takes 3 s: every key stands once, and
// the dictated words stand whole, cleaned or as typed.
TEST_F(ApplicationEndToEnd, TypingThroughAHandsFreeCleanUpLosesNoKeyAndNoWord) {
    for (const QStringList& zenity : {gtkEntry, gtkTextView}) {
        SCOPED_TRACE(zenity.at(1).toStdString());
        const HandsFreeEnding ending = handsFreeInto(zenity, 3000ms, FromTheStop::typing);
        QString words = ending.field;
        words.remove(QLatin1Char('x'));
        EXPECT_EQ(ending.field.count(QLatin1Char('x')), ending.typed) << ending.field.toStdString();
        EXPECT_TRUE(words == QStringLiteral("hello there and the rest") || words == handsFreeCleaned)
            << ending.field.toStdString();
    }
}

// The user's keys right at a paste, at a fast typist's pace: Ctrl+S typed 30 ms after the paste
// chord saves and types no s; Shift pressed as the words are on their way and held makes capitals;
// Ctrl+Alt+Space typed 30 ms after a hands-free piece's chord stops the session.
TEST_F(ApplicationEndToEnd, TheUsersKeysAtAPasteStandAsTheFingersSay) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    m_cloud.webSocket(QStringLiteral("/v1/realtime"))
        .onFrame([](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() == QStringLiteral("input_audio_buffer.commit"))
                connection.sendText(
                    QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                {"transcript", spoken}});
        });
    FixtureProcess field;
    QuorvelProcess program;
    ASSERT_NO_FATAL_FAILURE(startTextField(field));
    prepareKeyedProfile(program);
    UserDefaults(program.configFile())
        .setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
    startAndWaitForTray(program);
    ASSERT_NO_FATAL_FAILURE(shortcutsReadyBeside(program, field.pid()));

    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
    ASSERT_TRUE(field.waitForLine("KEY Ctrl+V", 20000)) << program.log().toStdString();
    QTest::qWait(30);
    m_keyboard.press("Control_L");
    tap(m_keyboard, "s");
    QTest::qWait(400);
    m_keyboard.release("Control_L");
    EXPECT_TRUE(field.waitForLine("KEY Ctrl+S", 3000));

    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
    QTest::qWait(50);
    m_keyboard.press("Shift_L");
    ASSERT_TRUE(field.waitForLine("KEY Ctrl+V", 20000)) << program.log().toStdString();
    QTest::qWait(1200);
    tap(m_keyboard, "a");
    tap(m_keyboard, "b");
    m_keyboard.release("Shift_L");
    tap(m_keyboard, "c");
    const QString twice = cleaned + cleaned + QStringLiteral("ABc");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto text = field.lastLine("TEXT");
            return text && QString::fromUtf8(QByteArray::fromBase64(*text)) == twice;
        },
        5000))
        << QString::fromUtf8(QByteArray::fromBase64(field.lastLine("TEXT").value_or(""))).toStdString();

    const auto handsFree = [this](int heldMs) {
        m_keyboard.press("Control_L");
        m_keyboard.press("Alt_L");
        tap(m_keyboard, "space");
        QTest::qWait(heldMs);
        m_keyboard.release("Alt_L");
        m_keyboard.release("Control_L");
    };
    handsFree(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(QStringLiteral("hello there"), 130));
    microphone.playSilence(2500ms);
    ASSERT_TRUE(field.waitForLine("KEY Ctrl+V", 20000)) << program.log().toStdString();
    QTest::qWait(30);
    handsFree(600);
    // Stopped: the clean-up of the session runs, and the microphone is given up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.log().contains("Batch AI cleanup"); }, 3000))
        << program.log().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordings(program).isEmpty(); }, 3000));
    microphone.drainFifo();
    EXPECT_FALSE(field.waitForLine("KEY Ctrl+Alt+Space", 500).has_value());
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
}

// Escape while dictation A's upload is answered slowly (A still types its words, as a cancel
// during processing does), then B pressed while the sound server is too slow to open the
// microphone, and A's answer lands during B's start: B still records, and its words follow A's.
TEST_F(ApplicationEndToEnd, AnOlderAnswerLandingAsANewerPressOpensTheMicrophoneLeavesItsRecording) {
    SessionSoundServer server;
    if (!server.isAvailable())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    VirtualMicrophone microphone;
    ASSERT_TRUE(microphone.isAvailable());
    const QString uploads = QStringLiteral("/v1/audio/transcriptions");
    FakeAnswer slow = FakeAnswer::status(200, spoken.toUtf8());
    slow.delay = 1200ms;
    m_cloud.route("POST", uploads).answers({slow, FakeAnswer::status(200, spoken.toUtf8())});
    FixtureProcess field;
    QuorvelProcess program;
    ASSERT_NO_FATAL_FAILURE(startInTrayBesideAField(program, field));

    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_cloud.requestsTo("POST", uploads).size() == 1; }, 10000))
        << program.log().toStdString();
    QElapsedTimer sinceUpload;
    sinceUpload.start();
    const auto until = [&](qint64 ms) { QTest::qWait(int(std::max<qint64>(0, ms - sinceUpload.elapsed()))); };
    until(150);
    tap(m_keyboard, "Escape");

    const QByteArray started("[PERF] startDictation total");
    const qsizetype startsBefore = program.log().count(started);
    until(300);
    ASSERT_TRUE(server.freeze());
    m_keyboard.press("Alt_L");
    // 1.6 s without an answer, inside the recorder's 2 s; A's answer and its paste land meanwhile.
    until(1900);
    ASSERT_TRUE(server.thaw());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.log().count(started) > startsBefore; }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(spoken, 130));
    microphone.playSilence(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.waitUntilPlayed(10ms); }, 20000));
    m_keyboard.release("Alt_L");

    const QString both = cleaned + cleaned;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto text = field.lastLine("TEXT");
            return text && QString::fromUtf8(QByteArray::fromBase64(*text)) == both;
        },
        20000))
        << QString::fromUtf8(QByteArray::fromBase64(field.lastLine("TEXT").value_or(""))).toStdString()
        << program.log().toStdString();
    EXPECT_FALSE(program.hasLine("No audio recorded.")) << program.log().toStdString();
    EXPECT_EQ(m_cloud.requestsTo("POST", uploads).size(), 2);
    // Quit once B's stop has ended and its clipboard is given back.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return program.log().count("[PERF] stopDictation total") >= 2; }, 20000))
        << program.log().toStdString();
    QTest::qWait(1500);
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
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

// Quit while a stop waits for the upload of its recording: the recording goes with the program.
TEST_F(ApplicationEndToEnd, TerminatedWhileAStopAwaitsItsUploadLeavesNoRecording) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    const QString uploads = QStringLiteral("/v1/audio/transcriptions");
    FakeAnswer slow = FakeAnswer::status(200, spoken.toUtf8());
    slow.delay = 20s;
    m_cloud.route("POST", uploads).answer(slow);
    QuorvelProcess program;
    prepareKeyedProfile(program);
    // The program ends with the upload still in flight: the stop awaiting it goes with the process,
    // which a leak checker would count. What is checked here is what stays on disk.
    const QString sanitizer = program.environment().value(QStringLiteral("ASAN_OPTIONS"));
    if (!sanitizer.isEmpty())
        program.environment().insert(QStringLiteral("ASAN_OPTIONS"),
                                     sanitizer + QStringLiteral(":detect_leaks=0"));
    startAndWaitForTray(program);
    ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
        << program.log().toStdString();
    QTest::qWait(500);

    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_cloud.requestsTo("POST", uploads).size() == 1; }, 10000))
        << program.log().toStdString();
    EXPECT_FALSE(recordings(program).isEmpty()); // held for the upload's answer
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    EXPECT_TRUE(recordings(program).isEmpty()) << recordings(program).join(u' ').toStdString();
}

// A long hold let go while its segment's commit is still unanswered: the last commit goes out at
// the release, so nothing said after letting go is recorded, and the segment's words still come
// first.
TEST_F(ApplicationEndToEnd, ALongHoldReleasedWhileASegmentIsUnansweredClosesTheMicrophoneAtTheRelease) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> commitsAt;
    m_cloud.webSocket(QStringLiteral("/v1/realtime"))
        .onFrame([&](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() != QStringLiteral("input_audio_buffer.commit"))
                return;
            commitsAt << elapsed.elapsed();
            const QString item = QStringLiteral("item_%1").arg(commitsAt.size());
            connection.sendText(QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", item}});
            const QJsonObject done{{"type", "conversation.item.input_audio_transcription.completed"},
                                   {"item_id", item},
                                   {"transcript", commitsAt.size() == 1 ? "segment one" : "and the end"}};
            if (commitsAt.size() > 1) {
                connection.sendText(done);
                return;
            }
            // The segment's answer comes 3 s late.
            QPointer<FakeWebSocketConnection> late(&connection);
            QTimer::singleShot(3000, [late, done] {
                if (late)
                    late->sendText(done);
            });
        });
    FixtureProcess field;
    ASSERT_NO_FATAL_FAILURE(startTextField(field));
    QuorvelProcess program;
    prepareKeyedProfile(program);
    {
        UserDefaults defaults(program.configFile());
        defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
        defaults.setValue(SettingsKeys::aiProcessingEnabled, false);
    }
    startAndWaitForTray(program);
    ASSERT_NO_FATAL_FAILURE(shortcutsReadyBeside(program, field.pid()));
    ASSERT_TRUE(program.waitForLine("[PERF] Pre-warm session:", 10000)) << program.log().toStdString();

    m_keyboard.press("Alt_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordings(program).isEmpty(); }, 5000))
        << program.log().toStdString();
    microphone.play(microphone.speech(QStringLiteral("segment one and more words to say"), 100));
    microphone.playSilence(8000ms);
    const bool segmentSent = QTest::qWaitFor([&] { return commitsAt.size() == 1; }, 10000);
    QTest::qWait(700);
    const qint64 releasedAt = elapsed.elapsed();
    m_keyboard.release("Alt_L");
    ASSERT_TRUE(segmentSent) << program.log().toStdString();
    // The last commit goes out at the release, long before the segment's answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commitsAt.size() == 2; }, 2000)) << program.log().toStdString();
    EXPECT_LT(commitsAt[1] - releasedAt, 500);
    EXPECT_LT(commitsAt[1] - commitsAt[0], 2000);
    const QByteArray expected = QByteArray("segment one and the end").toBase64();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.lastLine("TEXT") == expected; }, 10000))
        << QByteArray::fromBase64(field.lastLine("TEXT").value_or(QByteArray())).toStdString();
    // The hold's finish ends once its last paste has given the clipboard back.
    EXPECT_TRUE(program.waitForLine("stopDictation total (long-form)", 10000)) << program.log().toStdString();
    microphone.drainFifo();
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
}

TEST_F(ApplicationEndToEnd, WithoutKeyOrAccountOnThisComputerOnlyDictatesOnTheDevice) {
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    // Both the backend and the OpenAI base point at FakeCloud, which must hear nothing at all.
    FakeCloud silent;
    QuorvelProcess program;
    program.environment().remove(QStringLiteral("OPENAI_API_KEY"));
    program.environment().insert(QStringLiteral("BACKEND_URL"), silent.url(QStringLiteral("/")).toString());
    program.environment().insert(QStringLiteral("OPENAI_BASE_URL"),
                                 silent.url(QStringLiteral("/")).toString());
    {
        UserDefaults defaults(program.configFile());
        defaults.setValue(SettingsKeys::pauseAudioDuringDictation, false);
    }
    startAndWaitForTray(program);
    ASSERT_TRUE(program.waitForLine("[Router] showing login", 10000)) << program.log().toStdString();
    ASSERT_TRUE(waitUntilInFront(program.pid()));
    QTest::qWait(300);

    // The e-mail field has the focus; backwards from it is the last control of the page.
    tap(m_keyboard, "Tab", true);
    tap(m_keyboard, "space");
    ASSERT_TRUE(program.waitForLine("[Router] showing onboarding", 10000)) << program.log().toStdString();

    // Through every step with Return: the primary button ("Continue", at the end "Get Started")
    // has the focus from the first step on.
    QTest::qWait(300);
    for (int press = 0; press < 12 && !program.hasLine("[Router] showing dashboard"); ++press) {
        tap(m_keyboard, "Return");
        QTest::qWait(250);
    }
    ASSERT_TRUE(program.waitForLine("[Router] showing dashboard", 5000)) << program.log().toStdString();
    EXPECT_TRUE(program.hasLine("completeOnboarding() called"));
    ASSERT_TRUE(program.waitForLine("hotkeyManager.start() returned true", 15000))
        << program.log().toStdString();

    // Another application in front, then a real Alt hold with speech.
    FixtureProcess field;
    ASSERT_NO_FATAL_FAILURE(startTextField(field));
    ASSERT_TRUE(waitUntilInFront(field.pid()));
    QTest::qWait(300);
    ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone, 120));

    // The on-device recogniser gets only some of synthetic speech's words right.
    const auto typed = field.waitForLine("TEXT", 60000);
    ASSERT_TRUE(typed.has_value()) << program.log().toStdString();
    const QString text = QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())).toLower();
    const QStringList words = spoken.split(u' ');
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w); }))
        << text.toStdString();
    EXPECT_TRUE(silent.requests().isEmpty()) << silent.requests().first().target.toStdString();

    // The clipboard is given back once the paste has been fetched.
    QTest::qWait(1500);
    program.terminate();
    EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    UserDefaults after(program.configFile());
    EXPECT_TRUE(after.boolValue(SettingsKeys::localOnlyMode));
    EXPECT_EQ(after.stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("local"));
}

// In a Qt field, and in one that reads the clipboard as a browser does (each request stamped
// anew): the dictation lands, and the user's own paste right after it finds the user's clipboard.
TEST_F(ApplicationEndToEnd, TheUsersOwnPasteRightAfterADictationPastesTheUsersClipboard) {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xclip";
    VirtualMicrophone microphone;
    if (!microphone.isAvailable())
        GTEST_SKIP() << "needs the virtual microphone";
    const QString own = QStringLiteral(" and the user's own words");
    for (const QStringList& fieldOptions :
         {QStringList{}, QStringList{QStringLiteral("--paste-each-format-anew")}}) {
        SCOPED_TRACE(fieldOptions.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(copyWithXclip(own.toUtf8(), QStringLiteral("UTF8_STRING")));
        QuorvelProcess program;
        FixtureProcess field;
        ASSERT_NO_FATAL_FAILURE(startInTrayBesideAField(program, field, fieldOptions));
        ASSERT_NO_FATAL_FAILURE(holdAltAndSay(program, microphone));
        const auto typed = field.waitForLine("TEXT", 20000);
        ASSERT_TRUE(typed.has_value()) << program.log().toStdString();
        ASSERT_EQ(QString::fromUtf8(QByteArray::fromBase64(typed->trimmed())), cleaned);

        // The user pastes at once, as one does to go on writing.
        m_keyboard.press("Control_L");
        m_keyboard.press("v");
        m_keyboard.release("v");
        m_keyboard.release("Control_L");
        const auto pastedByUser = field.waitForLine("TEXT", 5000);
        ASSERT_TRUE(pastedByUser.has_value()) << program.log().toStdString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(pastedByUser->trimmed())), cleaned + own);
        program.terminate();
        EXPECT_EQ(program.waitForExit(10000), 0) << program.log().toStdString();
    }
}

bool clipboardManagerRuns() {
    return X11ClipboardKeeperLauncher().managerRuns();
}

TEST_F(ApplicationEndToEnd, WhatTheUserCopiedOutlivesTheProgramWithoutAClipboardManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xclip";
    ASSERT_FALSE(clipboardManagerRuns());
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(clipboardTestImage(320, 200).save(&buffer, "PNG"));
    }
    // A large text: handed over whole, and the quit still quick.
    QByteArray large;
    for (int line = 0; large.size() < 60 << 20; ++line)
        large += QStringLiteral("line %1 of the user's text: Grüße — ✓\n").arg(line).toUtf8();
    const std::pair<QString, QByteArray> copies[] = {
        {QStringLiteral("UTF8_STRING"), QStringLiteral("Grüße — the user's own text\n").toUtf8()},
        {QStringLiteral("image/png"), png},
        {QStringLiteral("UTF8_STRING"), large},
    };
    for (const auto& [target, data] : copies) {
        SCOPED_TRACE(target.toStdString() + " of " + std::to_string(data.size()) + " bytes");
        ASSERT_TRUE(copyWithXclip(data, target));
        QuorvelProcess program;
        prepareKeyedProfile(program);
        startAndWaitForTray(program);
        std::chrono::milliseconds quitTime{};
        ASSERT_NO_FATAL_FAILURE(dictateAndQuit(program, &quitTime));
        EXPECT_LT(quitTime, 3s);
        EXPECT_TRUE(program.hasLine("Handed the clipboard to the keeper")) << program.log().toStdString();
        EXPECT_TRUE(clipboardAs(target) == data);
        // The keeper serves until another program takes the clipboard, then ends.
        ASSERT_TRUE(copyWithXclip("next", QStringLiteral("UTF8_STRING")));
    }
}

TEST_F(ApplicationEndToEnd, AClipboardManagerStillTakesTheClipboardAtQuit) {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xfsettingsd")).isEmpty())
        GTEST_SKIP() << "needs xclip and xfsettingsd";
    QProcess manager;
    manager.start(QStringLiteral("xfsettingsd"),
                  {QStringLiteral("--no-daemon"), QStringLiteral("--replace")});
    ASSERT_TRUE(QTest::qWaitFor([] { return clipboardManagerRuns(); }, 10000));
    const QByteArray text = QByteArrayLiteral("copied before the dictation");
    ASSERT_TRUE(copyWithXclip(text, QStringLiteral("UTF8_STRING")));
    {
        QuorvelProcess program;
        prepareKeyedProfile(program);
        startAndWaitForTray(program);
        ASSERT_NO_FATAL_FAILURE(dictateAndQuit(program));
        EXPECT_FALSE(program.hasLine("Handed the clipboard to the keeper")) << program.log().toStdString();
    }
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), text);
    manager.terminate();
    manager.waitForFinished(5000);
}

TEST_F(ApplicationEndToEnd, AGermanDesktopDictatingInEnglishIsServedOnTheDevice) {
    QuorvelProcess program;
    prepareKeyedProfile(program);
    program.environment().insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    program.environment().remove(QStringLiteral("LC_ALL"));
    {
        UserDefaults defaults(program.configFile());
        defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("local"));
        defaults.setValue(SettingsKeys::language, QStringLiteral("en"));
    }
    startAndWaitForTray(program);
    ASSERT_NO_FATAL_FAILURE(dictateAndQuit(program));
    // Recognised here: nothing was uploaded (the clean-up still goes to the cloud).
    EXPECT_TRUE(m_cloud.requestsTo("POST", QStringLiteral("/v1/audio/transcriptions")).isEmpty());
    EXPECT_FALSE(m_cloud.requestsTo("POST", QStringLiteral("/v1/chat/completions")).isEmpty());
}

} // namespace
} // namespace quorvel::test
