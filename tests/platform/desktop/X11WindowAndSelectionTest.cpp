// The X11 front-window, selection and key backends against real windows of other processes.
#include "DesktopFixtures.h"

#include "platform/x11/X11FrontWindowReader.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class X11BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    }

    // A text field of another process, in front once this returns.
    std::unique_ptr<FixtureProcess>
    startField(const QStringList& arguments,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
        auto field = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(
            field->start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), arguments, environment));
        EXPECT_TRUE(field->waitForLine("READY"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindowProcess() == field->pid(); }, 5000));
        return field;
    }
};

TEST_F(X11BackendTest, FrontWindowIsTheActiveWindowOfAnotherProcess) {
    auto field = startField({QStringLiteral("--title"), QStringLiteral("Front window ✓")});
    X11FrontWindowReader reader;
    const auto front = reader.frontWindow();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processId, field->pid());
    EXPECT_EQ(front->title, QStringLiteral("Front window ✓"));
    EXPECT_EQ(front->classInstance, QStringLiteral("quorvel_test_textfield"));
    EXPECT_EQ(front->className, QStringLiteral("quorvel_test_textfield"));
    EXPECT_NE(front->windowId, 0u);

    const qint64 gone = field->pid();
    field->kill();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = reader.frontWindow();
            return !now || now->processId != gone;
        },
        5000));
}

TEST_F(X11BackendTest, WithoutAWindowManagerTheFocusedTopLevelWindowIsInFront) {
    // A display of our own with no window manager, so nothing sets _NET_ACTIVE_WINDOW. The server
    // picks a free display number itself: a socket left by a server that was killed never blocks it.
    FixtureProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                      QStringLiteral("-nolisten"), QStringLiteral("tcp")}));
    const std::optional<QByteArray> number = server.waitForLine(QByteArray());
    const QString display = number ? QStringLiteral(":") + QString::fromLatin1(number->trimmed()) : QString();
    ASSERT_FALSE(display.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--title"), QStringLiteral("No manager")}, environment));
    ASSERT_TRUE(field.waitForLine("READY"));

    const QByteArray ownDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toUtf8());
    X11FrontWindowReader reader;
    qputenv("DISPLAY", ownDisplay);
    const auto front = reader.frontWindow();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processId, field.pid());
    EXPECT_EQ(front->title, QStringLiteral("No manager"));
    EXPECT_EQ(front->className, QStringLiteral("quorvel_test_textfield"));
}

TEST_F(X11BackendTest, PrimarySelectionNamesItsOwningProcessAndReadsAsText) {
    auto owner =
        startField({QStringLiteral("--text"), QStringLiteral("chosen wörds ✓"), QStringLiteral("--select")});
    X11SelectionReader reader;
    // The toolkit owns the selection through a hidden window; the process is still found.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return reader.ownerProcessId(SelectionReader::Selection::primary) == owner->pid(); }, 5000));
    EXPECT_EQ(reader.readText(SelectionReader::Selection::primary, 1000ms), QStringLiteral("chosen wörds ✓"));

    owner->kill(); // selections vanish with their owner
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !reader.ownerProcessId(SelectionReader::Selection::primary).has_value(); }, 5000));
    EXPECT_EQ(reader.readText(SelectionReader::Selection::primary, 200ms), std::nullopt);
}

TEST_F(X11BackendTest, OnlyASelectionTakenAfterAServerTimeCountsAsTakenSince) {
    auto owner = startField({QStringLiteral("--text"), QStringLiteral("chosen"), QStringLiteral("--select")});
    X11SelectionReader reader;
    using Selection = SelectionReader::Selection;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reader.ownerProcessId(Selection::primary) == owner->pid(); }, 5000));

    // Whatever the application holds from before counts for nothing.
    const auto primary = reader.watchOwner(Selection::primary);
    const auto clipboard = reader.watchOwner(Selection::clipboard);
    ASSERT_TRUE(primary && clipboard);
    const std::optional<quint32> beforeKeys = primary->serverTime();
    ASSERT_TRUE(beforeKeys.has_value());
    EXPECT_FALSE(primary->takenSince(*beforeKeys));

    // The application takes the selection again as a key changes it.
    XTestKeySynthesizer keys;
    ASSERT_EQ(keys.collapseSelection(), KeySynthesizer::Result::sent);
    ASSERT_EQ(keys.selectBackward(2), KeySynthesizer::Result::sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary->takenSince(*beforeKeys); }, 5000));
    EXPECT_EQ(reader.readText(Selection::primary, 1000ms), QStringLiteral("en"));
    EXPECT_FALSE(clipboard->takenSince(*beforeKeys));

    const std::optional<quint32> afterKeys = primary->serverTime();
    ASSERT_TRUE(afterKeys.has_value());
    EXPECT_FALSE(primary->takenSince(*afterKeys));
    owner->kill(); // nobody owns a selection whose owner went
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !reader.ownerProcessId(Selection::primary).has_value(); }, 5000));
    EXPECT_FALSE(primary->takenSince(*beforeKeys));
}

TEST_F(X11BackendTest, SnapshotOfAnOwnerThatNeverAnswersEndsWithinItsBounds) {
    FixtureProcess stuck;
    ASSERT_TRUE(stuck.start(fixtureProgram(QStringLiteral("quorvel_test_stuck_clipboard_owner")), {}));
    ASSERT_TRUE(stuck.waitForLine("READY"));
    X11SelectionReader reader;

    QElapsedTimer elapsed;
    elapsed.start();
    const auto contents = reader.readAll(SelectionReader::Selection::clipboard, {});
    EXPECT_LT(elapsed.elapsed(), 3000); // far from a hang: the answer time-out ended the read
    EXPECT_TRUE(contents.hasOwner);
    EXPECT_FALSE(contents.complete);
    ASSERT_EQ(contents.formats.size(), 3u);
    EXPECT_EQ(contents.formats[0].target, QStringLiteral("UTF8_STRING"));
    EXPECT_EQ(contents.formats[0].data, QByteArray("stuck owner text"));
    EXPECT_EQ(contents.formats[1].target, QStringLiteral("text/html"));
    // Sent in chunks (INCR), as toolkits send large contents.
    EXPECT_EQ(contents.formats[2].target, QStringLiteral("application/x-large"));
    EXPECT_EQ(contents.formats[2].data, QByteArray(1 << 20, 'q'));

    // More than the byte bound ends the read before the large format is held.
    SelectionReader::ReadBounds small;
    small.maxBytes = 512 * 1024;
    const auto bounded = reader.readAll(SelectionReader::Selection::clipboard, small);
    EXPECT_FALSE(bounded.complete);
    ASSERT_EQ(bounded.formats.size(), 2u);
    EXPECT_EQ(bounded.formats[1].target, QStringLiteral("text/html"));
}

TEST_F(X11BackendTest, LargeClipboardContentsArriveWhole) {
    auto owner = startField({QStringLiteral("--clipboard-bytes"), QStringLiteral("3000000")});
    X11SelectionReader reader;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return reader.ownerProcessId(SelectionReader::Selection::clipboard) == owner->pid(); }, 5000));
    const auto text = reader.readText(SelectionReader::Selection::clipboard, 5000ms);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 3000000);
}

TEST_F(X11BackendTest, TerminalsGetTheirPasteKeyAndNeitherUndoNorCopyNorSelectionKeys) {
    struct Case {
        const char* resourceName; // WM_CLASS instance; empty for the field's own
        const char* pasteChord;
        KeySynthesizer::PasteSource source;
    };
    const Case cases[] = {
        {"", "Ctrl+V", KeySynthesizer::PasteSource::clipboard},
        {"lxterminal", "Ctrl+Shift+V", KeySynthesizer::PasteSource::clipboard},
        {"xterm", "Shift+Ins", KeySynthesizer::PasteSource::primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resourceName);
        const bool terminal = *c.resourceName != 0;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (terminal)
            environment.insert(QStringLiteral("RESOURCE_NAME"), QString::fromLatin1(c.resourceName));
        auto field = startField({}, environment);
        XTestKeySynthesizer keys;
        ASSERT_TRUE(keys.isAvailable());
        EXPECT_EQ(keys.frontIsTerminal(), terminal);
        EXPECT_EQ(keys.pasteSource(), c.source);

        EXPECT_EQ(keys.paste(), KeySynthesizer::Result::sent);
        EXPECT_EQ(field->waitForLine("KEY"), QByteArray(c.pasteChord));
        const auto expected = terminal ? KeySynthesizer::Result::refused : KeySynthesizer::Result::sent;
        EXPECT_EQ(keys.undo(), expected);
        EXPECT_EQ(keys.copy(), expected);
        EXPECT_EQ(keys.selectBackward(2), expected);
        EXPECT_EQ(keys.collapseSelection(), expected);
        if (!terminal) {
            EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Ctrl+Z"));
            EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Ctrl+C"));
            EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Shift+Left"));
            EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Shift+Left"));
            EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Right"));
        } else {
            EXPECT_FALSE(field->waitForLine("KEY", 300));
        }
    }
}

TEST_F(X11BackendTest, TypedTextArrivesWholeAndALineBreakNeverRunsATerminalCommand) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (terminal)
            environment.insert(QStringLiteral("RESOURCE_NAME"), QStringLiteral("xterm"));
        auto field = startField({}, environment);
        XTestKeySynthesizer keys;

        EXPECT_EQ(keys.typeText(QStringLiteral("Ünïcode ✓ 東京\nrm")), KeySynthesizer::Result::sent);
        // A one-line field takes Return as a key, not as text; a terminal gets a space instead.
        const QString expected =
            terminal ? QStringLiteral("Ünïcode ✓ 東京 rm") : QStringLiteral("Ünïcode ✓ 東京rm");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return field->lastLine("TEXT") == expected.toUtf8().toBase64(); }, 5000))
            << QByteArray::fromBase64(field->lastLine("TEXT").value_or(QByteArray())).toStdString();
        EXPECT_EQ(field->waitForLine("KEY Return", terminal ? 300 : 5000).has_value(), !terminal);
    }
}

TEST_F(X11BackendTest, ModifiersTheUserHoldsAreLiftedForTheChordAndPutBack) {
    auto field = startField({});
    XTestKeySynthesizer keys;
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, true));
    EXPECT_EQ(keys.paste(), KeySynthesizer::Result::sent);
    // A key that types nothing comes before Alt is lifted and again after it is down once more,
    // so neither its lifting nor the user's release reads as a lone Alt tap.
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Alt+"));
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Ctrl+V"));
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Alt+"));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, false));
    // The keyboard is left as the user left it: a plain key arrives without a modifier.
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_a, true));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_a, false));
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("A"));
}

} // namespace
