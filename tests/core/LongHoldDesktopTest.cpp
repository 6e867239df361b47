// A long push-to-talk hold typing into other processes' text fields through the X11 key
// synthesizer while the user still physically holds Alt (the default push-to-talk key), and the
// clean-up at its end replacing the typed pieces there.

#include "DesktopFixtures.h"
#include "core/LongDictationFixture.h"
#include "platform/backends/PlatformBackends.h"

#include <QProcess>
#include <QStandardPaths>

#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class LongHoldDesktopTest : public LongDictationFixture {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        LongDictationFixture::SetUp();
        // The production insertion path: clipboard, XTest chords, the real front window.
        clipboard = std::make_unique<ClipboardManager>(m_backends.selections.get());
        // Its waits run on real time: the other applications answer in real time.
        inserter = std::make_unique<TextInserter>(clipboard.get(), m_backends.keys.get(),
                                                  m_backends.frontWindow.get(),
                                                  m_backends.clipboardRequests.get(), &Clock::system());
        detector = std::make_unique<FocusedAppDetector>(m_backends.frontWindow.get(), nullptr);
        selectionClipboard =
            std::make_unique<ClipboardManager>(m_backends.selections.get(), &clipboard->queue());
        selectedText = std::make_unique<SelectedTextReader>(
            selectionClipboard.get(), m_backends.selections.get(), m_backends.frontWindow.get(),
            m_backends.keys.get(), &Clock::system());
    }
    void TearDown() override {
        if (m_altHeld)
            typeOnPhysicalKeyboard(XK_Alt_L, false);
        LongDictationFixture::TearDown();
    }

    void holdAlt(bool down) {
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, down));
        m_altHeld = down;
    }

    static QByteArray encoded(const QString& text) { return text.toUtf8().toBase64(); }

    static bool tap(unsigned long keysym) {
        return typeOnPhysicalKeyboard(keysym, true) && typeOnPhysicalKeyboard(keysym, false);
    }
    static bool chord(unsigned long modifier, unsigned long keysym) {
        return typeOnPhysicalKeyboard(modifier, true) && tap(keysym) &&
               typeOnPhysicalKeyboard(modifier, false);
    }

    /// Starts `program` and waits until its window is in front with the keyboard focus.
    bool startInFront(const QString& program, const QStringList& arguments) {
        if (!m_app.start(program, arguments))
            return false;
        return waitUntilInFront(m_app.pid(), 20000);
    }

    /// All the text of the focused field of the application in front: selected with Ctrl+A and
    /// read from the PRIMARY selection it then owns.
    std::optional<QString> fieldText() {
        if (!chord(XK_Control_L, XK_a))
            return std::nullopt;
        std::optional<QString> text;
        (void)QTest::qWaitFor(
            [&] {
                if (m_backends.selections->ownerProcessId(SelectionReader::Selection::primary) != m_app.pid())
                    return false;
                text = m_backends.selections->readText(SelectionReader::Selection::primary, 1000ms);
                return text.has_value();
            },
            5000);
        return text;
    }

    /// Whether the focused field takes what is typed: a key typed there shows as its text.
    /// Leaves it empty.
    bool fieldTakesKeys() {
        return QTest::qWaitFor(
            [&] {
                const bool shown = tap(XK_x) && fieldText() == QStringLiteral("x");
                return tap(XK_BackSpace) && shown;
            },
            20000);
    }

    /// A hold that types "hello there" after 5 s and "and the rest" at the release.
    void holdTwoPieces() {
        commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and the rest")};
        holdAlt(true);
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        talk({speaking(5300ms)});
        ASSERT_TRUE(driveUntil([this] { return commits() >= 1; }));
        holdAlt(false);
        release();
    }

    /// A hold that types "hello there" after 5 s and "and the rest" at the release, cleaned up
    /// into "Hello there and the rest."; `meanwhile` runs while the clean-up is asked.
    void holdAndRelease(const std::function<void()>& meanwhile = {}) {
        makeState();
        if (meanwhile)
            chatDelay = 2s;
        ASSERT_NO_FATAL_FAILURE(holdTwoPieces());
        if (meanwhile) {
            ASSERT_TRUE(driveUntil([this] { return chatRequests() >= 1; }));
            meanwhile();
        }
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    }

    FixtureProcess m_app;

    PlatformBackends m_backends = PlatformBackends::forThisSession();
    bool m_altHeld = false;
};

} // namespace

TEST_F(LongHoldDesktopTest, SegmentsTypedWhileAltIsHeldArriveAsPastesAndTheCleanUpReplacesThem) {
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), {}));
    ASSERT_TRUE(field.waitForLine("READY"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocusProcess() == field.pid(); }, 10000));
    makeState();
    commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and the rest")};

    holdAlt(true); // the push-to-talk key, down for the whole hold
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5300ms)});
    ASSERT_TRUE(
        driveUntil([&] { return field.lastLine("TEXT") == encoded(QStringLiteral("hello there")); }, 5s));
    holdAlt(false);
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    // Both pieces were selected and the cleaned whole pasted in their place.
    ASSERT_TRUE(driveUntil(
        [&] { return field.lastLine("TEXT") == encoded(QStringLiteral("Hello there and the rest.")); }, 5s))
        << QByteArray::fromBase64(field.lastLine("TEXT").value_or(QByteArray())).toStdString();
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there and the rest."));
}

// The pieces are selected backwards from the caret and the cleaned text pasted over them: in
// applications without an undo as in those with one, the field ends holding the cleaned text once.
struct ReplaceTarget {
    const char* name;
    const char* program;
    QStringList arguments;
};

class CleanUpTargetTest : public LongHoldDesktopTest, public ::testing::WithParamInterface<ReplaceTarget> {};

TEST_P(CleanUpTargetTest, FieldEndsHoldingTheCleanedTextOnce) {
    const ReplaceTarget& target = GetParam();
    if (QStandardPaths::findExecutable(QString::fromLatin1(target.program)).isEmpty())
        GTEST_SKIP() << target.program << " is not installed (scripts/install-deps --tests)";
    ASSERT_TRUE(startInFront(QString::fromLatin1(target.program), target.arguments));
    ASSERT_TRUE(fieldTakesKeys());
    // What the user selected last, for a middle-click paste: another program's selection.
    const QString usersSelection = QStringLiteral("selected by the user");
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(usersSelection.toUtf8());
    xclip.closeWriteChannel();
    const auto primary = [this]() -> std::optional<QString> {
        // Given back, it is ours to serve, from this thread: read it through Qt.
        if (m_backends.selections->ownerProcessId(SelectionReader::Selection::primary) ==
            QCoreApplication::applicationPid())
            return QGuiApplication::clipboard()->text(QClipboard::Selection);
        return m_backends.selections->readText(SelectionReader::Selection::primary, 1000ms);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary() == usersSelection; }, 5000));

    holdAndRelease();
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there and the rest."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary() == usersSelection; }, 3000))
        << primary().value_or(QString()).toStdString();
    EXPECT_EQ(fieldText(), QStringLiteral("Hello there and the rest."));
}

INSTANTIATE_TEST_SUITE_P(LongHold, CleanUpTargetTest,
                         ::testing::Values(ReplaceTarget{"GtkEntry", "zenity", {QStringLiteral("--entry")}},
                                           ReplaceTarget{"GtkTextView",
                                                         "zenity",
                                                         {QStringLiteral("--text-info"),
                                                          QStringLiteral("--editable"),
                                                          QStringLiteral("--filename=/dev/null")}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongHoldDesktopTest, CaretMovedDuringTheCleanUpKeepsThePiecesAndTheUsersText) {
    ASSERT_TRUE(startInFront(QStringLiteral("zenity"), {QStringLiteral("--entry")}));
    ASSERT_TRUE(fieldTakesKeys());

    holdAndRelease([] {
        // The user goes back to the start of the field and types there while the clean-up runs.
        ASSERT_TRUE(tap(XK_Home));
        ASSERT_TRUE(tap(XK_o));
        ASSERT_TRUE(tap(XK_k));
        ASSERT_TRUE(tap(XK_space));
        QTest::qWait(300);
    });
    // What stands in the field is what history and "Paste Last Transcript" give.
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("hello there and the rest"));
    EXPECT_EQ(fieldText(), QStringLiteral("ok hello there and the rest"));
}

// The field's program opens a menu of its own as the last piece lands, and closes it once the
// clean-up is under way: the clean-up's selection keys wait for it as typed text would, so none goes
// into the menu, and the cleaned text then replaces the pieces.
TEST_F(LongHoldDesktopTest, TheSelectionKeysWaitForAMenuOfTheFieldsOwnProgram) {
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--menu-at"), QStringLiteral("hello there and the rest")}));
    ASSERT_TRUE(field.waitForLine("READY"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocusProcess() == field.pid(); }, 10000));
    makeState();
    ASSERT_NO_FATAL_FAILURE(holdTwoPieces());
    ASSERT_TRUE(driveUntil([&] { return field.lastLine("MENU").has_value(); }));
    // The replacement holds the user's input before its first key: the menu is still open then.
    ASSERT_TRUE(driveUntil([this] { return userInput.held; }));
    driveUntil([] { return false; }, 50ms);
    field.process().write("close-menu\n");
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(field.lastLine("MENUKEY"), std::nullopt) << "a key went into the menu";
    EXPECT_EQ(field.lastLine("TEXT"), encoded(QStringLiteral("Hello there and the rest.")))
        << QByteArray::fromBase64(field.lastLine("TEXT").value_or(QByteArray())).toStdString();
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there and the rest."));
}
