// The user's clipboard through insertions and selection reads, with the production X11 backends
// and other processes owning the clipboard: large images, owners too slow to read, password
// managers, copies made while an insertion runs, and a command's copy next to a paste.
#include "DesktopFixtures.h"
#include "TestImage.h"

#include "cleanup/QtPrinters.h"

#include "system/ClipboardManager.h"
#include "system/ClipboardQueue.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include "platform/x11/X11ClipboardRequestWatcher.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <X11/keysym.h>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QString kDictated = QStringLiteral("héllo wörld ✓ 東京");

// The front window as the real reader sees it, with another process id when told: an insertion
// then never sees its target fetch and holds the previous clipboard for its whole bound.
class FrontWindowOfAnotherPid final : public FrontWindowReader {
public:
    std::optional<FrontWindowInfo> frontWindow() override {
        std::optional<FrontWindowInfo> front = m_real.frontWindow();
        if (front)
            front->processId = 1;
        return front;
    }

private:
    X11FrontWindowReader m_real;
};

class ClipboardDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    }

    // Another application owning the clipboard (TestClipboardOwner.cpp).
    std::unique_ptr<FixtureProcess> startOwner(const QStringList& arguments) {
        auto owner = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(owner->start(QStringLiteral(QUORVEL_CLIPBOARD_OWNER), arguments));
        EXPECT_TRUE(owner->waitForLine("READY"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardOwner() == owner->pid(); }, 5000));
        return owner;
    }

    std::unique_ptr<FixtureProcess> startField(const QStringList& arguments = {}) {
        auto field = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(field->start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), arguments));
        EXPECT_TRUE(field->waitForLine("READY"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return activeWindowProcess() == field->pid() && inputFocusProcess() == field->pid(); },
            10000));
        return field;
    }

    // Waits until the field's text is `expected` (typed text changes it key by key).
    static bool fieldShows(FixtureProcess& field, const QString& expected) {
        const QByteArray encoded = expected.toUtf8().toBase64();
        return QTest::qWaitFor([&] { return field.lastLine("TEXT") == encoded; }, 10000);
    }

    std::optional<qint64> clipboardOwner() {
        return m_selections.ownerProcessId(SelectionReader::Selection::clipboard);
    }

    // What another process gets from the clipboard now, read off the main thread, which must keep
    // answering while we own the clipboard.
    static SelectionReader::Contents clipboardSeenFromOutside() {
        auto reading = std::async(std::launch::async, [] {
            SelectionReader::ReadBounds bounds;
            bounds.answerTimeout = 5000ms;
            bounds.totalTimeout = 20000ms;
            return X11SelectionReader().readAll(SelectionReader::Selection::clipboard, bounds);
        });
        (void)QTest::qWaitFor([&] { return reading.wait_for(0ms) == std::future_status::ready; }, 30000);
        return reading.get();
    }

    static std::optional<QByteArray> formatData(const SelectionReader::Contents& contents,
                                                const QString& target) {
        for (const auto& format : contents.formats) {
            if (format.target == target)
                return format.data;
        }
        return std::nullopt;
    }

    X11SelectionReader m_selections;
    XTestKeySynthesizer m_keys;
    X11FrontWindowReader m_front;
    X11ClipboardRequestWatcher m_requests;
    ClipboardQueue m_queue;
    ClipboardManager m_clipboard{&m_selections, &m_queue};
    TextInserter m_inserter{&m_clipboard, &m_keys, &m_front, &m_requests};
};

TEST_F(ClipboardDesktopTest, ALargeImageStaysPasteableAfterADictationsPaste) {
    auto owner = startOwner({QStringLiteral("--image"), QStringLiteral("3840x2160")});
    auto field = startField();

    QCoro::waitFor(m_inserter.insert(kDictated));
    EXPECT_TRUE(fieldShows(*field, kDictated));

    const auto contents = clipboardSeenFromOutside();
    const std::optional<QByteArray> png = formatData(contents, QStringLiteral("image/png"));
    ASSERT_TRUE(png.has_value());
    const QImage pasted = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(pasted.isNull()) << png->size() << " bytes of image/png";
    EXPECT_TRUE(pasted.convertToFormat(QImage::Format_RGB32) == clipboardTestImage(3840, 2160));
}

TEST_F(ClipboardDesktopTest, AnOwnerTooSlowToReadKeepsItsClipboardAndTheTextIsTyped) {
    // Never answers one of its formats, so no snapshot of it can be complete.
    FixtureProcess stuck;
    ASSERT_TRUE(stuck.start(fixtureProgram(QStringLiteral("quorvel_test_stuck_clipboard_owner")), {}));
    ASSERT_TRUE(stuck.waitForLine("READY"));
    auto field = startField();
    const quint64 changes = ClipboardManager::changeCount();

    QCoro::waitFor(m_inserter.insert(kDictated));

    EXPECT_TRUE(fieldShows(*field, kDictated));
    EXPECT_EQ(clipboardOwner(), stuck.pid());
    EXPECT_EQ(ClipboardManager::changeCount(), changes);
    EXPECT_EQ(m_selections.readText(SelectionReader::Selection::clipboard, 1000ms),
              QStringLiteral("stuck owner text"));
}

// The text is typed key by key while a finger rests on one of its letters: the press of that
// letter would be dropped, so the typing waits for the finger to lift, and every letter lands.
TEST_F(ClipboardDesktopTest, TypedTextWaitsForAFingerOnOneOfItsLetters) {
    FixtureProcess stuck;
    ASSERT_TRUE(stuck.start(fixtureProgram(QStringLiteral("quorvel_test_stuck_clipboard_owner")), {}));
    ASSERT_TRUE(stuck.waitForLine("READY"));
    auto field = startField();
    const TextInserter::SavedClipboard saved = QCoro::waitFor(m_inserter.readClipboard());
    ASSERT_FALSE(saved.snapshot.complete);
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_v, true));
    ASSERT_TRUE(field->waitForLine("TEXT"));
    std::thread user([] {
        std::this_thread::sleep_for(300ms);
        typeOnPhysicalKeyboard(XK_v, false);
    });
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    const InsertionToken token =
        QCoro::waitFor(m_inserter.insert(QStringLiteral("have a look"), {}, {}, saved));
    user.join();
    EXPECT_TRUE(token.typed);
    const QRegularExpression vsThenText(QStringLiteral("^v+have a look$"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return vsThenText
                .match(QString::fromUtf8(QByteArray::fromBase64(field->lastLine("TEXT").value_or(""))))
                .hasMatch();
        },
        10000))
        << QByteArray::fromBase64(field->lastLine("TEXT").value_or(QByteArray())).constData();
    EXPECT_EQ(lost.count(), 0);
}

TEST_F(ClipboardDesktopTest, APasswordPutBackKeepsItsHintForClipboardHistories) {
    // Extras the owner is slow to give (1.35 s in all, each well within the answer time-out) come
    // before its hint, as a busy password manager's may.
    auto owner = startOwner({QStringLiteral("--text"), QStringLiteral("hunter2 ✓"),
                             QStringLiteral("--password-hint"), QStringLiteral("--slow"), QStringLiteral("3"),
                             QStringLiteral("--slow-ms"), QStringLiteral("450")});
    auto field = startField();

    QCoro::waitFor(m_inserter.insert(kDictated));
    EXPECT_TRUE(fieldShows(*field, kDictated));

    EXPECT_EQ(clipboardOwner(), QCoreApplication::applicationPid()); // put back by us
    const auto contents = clipboardSeenFromOutside();
    EXPECT_EQ(formatData(contents, QStringLiteral("UTF8_STRING")), QStringLiteral("hunter2 ✓").toUtf8());
    EXPECT_EQ(formatData(contents, QString::fromLatin1(ClipboardManager::passwordManagerHintFormat)),
              QByteArray(ClipboardManager::passwordManagerHintValue));
}

TEST_F(ClipboardDesktopTest, WhatTheUserCopiesWhileAnInsertionRunsIsNotOverwritten) {
    auto previous = startOwner({QStringLiteral("--text"), QStringLiteral("previous")});
    FixtureProcess newer; // copies once told to
    ASSERT_TRUE(newer.start(
        QStringLiteral(QUORVEL_CLIPBOARD_OWNER),
        {QStringLiteral("--text"), QStringLiteral("copied meanwhile"), QStringLiteral("--on-request")}));
    ASSERT_TRUE(newer.waitForLine("STARTED"));
    auto field = startField();
    FrontWindowOfAnotherPid front; // no fetch counts: the previous clipboard is held 3 s
    TextInserter::Options options;
    options.fetchBound = 3000ms;
    TextInserter inserter(&m_clipboard, &m_keys, &front, &m_requests, &Clock::system(), options);

    auto insertion = inserter.insert(kDictated);
    ASSERT_TRUE(fieldShows(*field, kDictated));
    newer.process().write("copy\n");
    ASSERT_TRUE(newer.waitForLine("READY"));
    QCoro::waitFor(std::move(insertion));

    EXPECT_EQ(clipboardOwner(), newer.pid());
    EXPECT_EQ(m_selections.readText(SelectionReader::Selection::clipboard, 1000ms),
              QStringLiteral("copied meanwhile"));
    // The read above was answered by the newer owner after any loss of the clipboard it was told
    // of, so its word of that is in its output by now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(newer.lastLine("LOST"));
}

TEST_F(ClipboardDesktopTest, ACommandsCopyAndAPasteNeverInterleave) {
    auto user = startOwner({QStringLiteral("--text"), QStringLiteral("hunter2")});
    auto field =
        startField({QStringLiteral("--text"), QStringLiteral("rewrite me"), QStringLiteral("--select")});
    // The two users of the clipboard, each with its manager, on one queue.
    ClipboardManager selectionClipboard(&m_selections, &m_queue);
    SelectedTextReader reader(&selectionClipboard, &m_selections, &m_front, &m_keys);

    // A paste-last pressed while a command copies the selection.
    auto selection = reader.readViaClipboard();
    auto insertion = m_inserter.insert(kDictated);
    EXPECT_EQ(QCoro::waitFor(std::move(selection)), QStringLiteral("rewrite me"));
    QCoro::waitFor(std::move(insertion));

    EXPECT_TRUE(fieldShows(*field, kDictated)); // pasted over the selection
    const auto contents = clipboardSeenFromOutside();
    EXPECT_EQ(formatData(contents, QStringLiteral("UTF8_STRING")), QByteArray("hunter2"));
}

// A program that owned a selection and quit is heard of some time later (its notice waits behind
// other events of a loaded machine): by then our text may be on the selection, and it still is.
TEST_F(ClipboardDesktopTest, AnEarlierOwnerQuittingIsNoChangeOfOurText) {
    for (const auto selection :
         {ClipboardManager::Selection::clipboard, ClipboardManager::Selection::primary}) {
        SCOPED_TRACE(selection == ClipboardManager::Selection::primary ? "PRIMARY" : "CLIPBOARD");
        QSignalSpy notices(QGuiApplication::clipboard(), &QClipboard::changed);
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        const Atom atom = selection == ClipboardManager::Selection::primary
                              ? XA_PRIMARY
                              : XInternAtom(other, "CLIPBOARD", False);
        const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(other, atom, window, CurrentTime);
        XSync(other, False);
        // Our event loop has heard of the new owner (and so of its time).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 10000));
        XCloseDisplay(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_selections.ownerWindow(selection) == 0; }, 10000));
        // Before the event loop runs again: the owner's quitting is still unheard of.
        const qsizetype heard = notices.size();
        m_clipboard.setText(kDictated, selection);
        const ClipboardMark ours = m_clipboard.mark(selection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() > heard + 1; }, 10000));
        EXPECT_TRUE(m_clipboard.stillHolds(ours, selection));
        EXPECT_TRUE(m_clipboard.restoreClipboard(ClipboardSnapshot{}, ours, selection));
    }
}

} // namespace
