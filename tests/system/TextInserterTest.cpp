// Insertion through the clipboard on a virtual clock, with the offscreen platform's in-process
// clipboard and recorded keystrokes.
#include "SystemFakes.h"

#include "system/ClipboardManager.h"
#include "system/TextInserter.h"

#include "support/VirtualClock.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kTargetPid = 4242;

class TextInserterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_front.window = FrontWindowInfo{1, kTargetPid, "gedit", "Gedit", {}, "notes", {}};
        auto* previous = new QMimeData;
        previous->setText(QStringLiteral("hunter2"));
        previous->setHtml(QStringLiteral("<b>hunter2</b>"));
        previous->setData(QStringLiteral("application/x-custom"), QByteArray("\x00\x01\x02", 3));
        QGuiApplication::clipboard()->setMimeData(previous);
        m_inserter.setPossiblePasteCount([this] { return m_possiblePastes; });
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    static void expectPreviousClipboard() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), QStringLiteral("hunter2"));
        EXPECT_EQ(data->html(), QStringLiteral("<b>hunter2</b>"));
        EXPECT_EQ(data->data(QStringLiteral("application/x-custom")), QByteArray("\x00\x01\x02", 3));
        EXPECT_FALSE(data->hasFormat(QString::fromLatin1(ClipboardManager::passwordManagerHintFormat)));
    }

    template <typename T> static std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        auto result = std::make_shared<std::optional<T>>();
        [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
            *result = co_await task;
        }(std::move(task), result);
        return result;
    }

    VirtualClock m_clock;
    quint64 m_possiblePastes = 0; ///< the user's presses that could paste, as the listener counts them
    RecordingKeySynthesizer m_keys;
    FixedFrontWindow m_front;
    ManualRequestWatcher m_requests;
    ClipboardManager m_clipboard{nullptr};
    TextInserter m_inserter{&m_clipboard, &m_keys, &m_front, &m_requests, &m_clock};
};

TEST_F(TextInserterTest, PastesMarkedTextAndRestoresOnceTheTargetFetchedIt) {
    auto token = start(m_inserter.insert(QStringLiteral("héllo wörld ✓ 東京")));
    m_clock.advance(49ms);
    EXPECT_TRUE(m_keys.strokes.empty());
    m_clock.advance(1ms);
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    EXPECT_EQ(m_keys.strokes[0].clipboardText, QStringLiteral("héllo wörld ✓ 東京"));
    const QMimeData* ours = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(ours->data(QString::fromLatin1(ClipboardManager::passwordManagerHintFormat)),
              QByteArray("secret"));

    // A clipboard manager fetching our text is not the target: the text stays.
    m_clock.advance(400ms);
    m_requests.request(999);
    VirtualClock::settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("héllo wörld ✓ 東京"));
    EXPECT_FALSE(token->has_value());

    // The target asks which formats there are, then fetches the text in one format and another
    // shortly after, for the same paste: the restore waits until its fetches have been quiet.
    m_requests.request(kTargetPid, QStringLiteral("TARGETS"));
    m_requests.request(kTargetPid, QStringLiteral("text/plain;charset=utf-8"));
    m_clock.advance(50ms);
    m_requests.request(kTargetPid, QStringLiteral("TARGETS"));
    m_clock.advance(50ms);
    m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"));
    m_clock.advance(149ms);
    EXPECT_FALSE(token->has_value());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("héllo wörld ✓ 東京"));
    m_clock.advance(1ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_EQ((*token)->text, QStringLiteral("héllo wörld ✓ 東京"));
    EXPECT_EQ((*token)->insertedAt, m_clock.currentDateTimeUtc());
    expectPreviousClipboard();
}

TEST_F(TextInserterTest, APasteOfTheUsersOwnRightAfterOursFindsTheUsersClipboard) {
    auto token = start(m_inserter.insert(QStringLiteral("dictated")));
    m_clock.advance(50ms);
    m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"), 1000);
    m_clock.advance(30ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("dictated"));
    // The user's Ctrl+V, a later key press: put back before its request is answered.
    ++m_possiblePastes;
    QString answered;
    const auto answer = QObject::connect(&m_requests, &ClipboardRequestWatcher::dataRequested,
                                         [&answered] { answered = QGuiApplication::clipboard()->text(); });
    m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"), 1030);
    QObject::disconnect(answer);
    EXPECT_EQ(answered, QStringLiteral("hunter2"));
    m_clock.advance(0ms);
    ASSERT_TRUE(token->has_value());
    expectPreviousClipboard();
}

// Firefox asks for the formats and then for the text in two formats, each request stamped with
// the moment it is made: none of them is a paste of the user's, who did nothing meanwhile.
TEST_F(TextInserterTest, ATargetThatStampsEachRequestAnewGetsTheTextEveryTime) {
    m_keys.canHoldInput = true;
    auto token = start(m_inserter.insert(QStringLiteral("dictated")));
    m_clock.advance(50ms);
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    EXPECT_TRUE(m_keys.inputHeld); // whatever the user does waits for the clipboard to be back
    QStringList answered;
    const auto answer = QObject::connect(&m_requests, &ClipboardRequestWatcher::dataRequested,
                                         [&answered] { answered << QGuiApplication::clipboard()->text(); });
    m_requests.request(kTargetPid, QStringLiteral("TARGETS"), 12994662);
    m_requests.request(kTargetPid, QStringLiteral("text/plain;charset=utf-8"), 12994664);
    m_clock.advance(5ms);
    m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"), 12994669);
    QObject::disconnect(answer);
    EXPECT_EQ(answered, QStringList(3, QStringLiteral("dictated")));
    m_clock.advance(149ms);
    EXPECT_FALSE(token->has_value());
    EXPECT_TRUE(m_keys.inputHeld);
    m_clock.advance(1ms);
    ASSERT_TRUE(token->has_value());
    expectPreviousClipboard();
    EXPECT_FALSE(m_keys.inputHeld);
}

TEST_F(TextInserterTest, RestoresAfterTheBoundWhenNoFetchIsSeen) {
    for (bool frontKnown : {true, false}) {
        SCOPED_TRACE(frontKnown);
        if (!frontKnown)
            m_front.window.reset(); // no pid to wait for: only the bound can end the wait
        auto token = start(m_inserter.insert(QStringLiteral("text")));
        m_clock.advance(50ms + 999ms);
        EXPECT_FALSE(token->has_value());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("text"));
        m_clock.advance(1ms);
        ASSERT_TRUE(token->has_value());
        expectPreviousClipboard();
    }
}

// Another program's grab, a drag or a finger on V: the chord waits, each up to its own bound (a
// finger resting on V as long as a switcher's grab), and goes once the way is clear; past the bound,
// no chord is spent, and the words are said kept.
TEST_F(TextInserterTest, APasteWaitsForTheWayToTheWindowToClearEachUpToItsBound) {
    using Hindrance = KeySynthesizer::Hindrance;
    const struct {
        Hindrance hindrance;
        std::chrono::milliseconds bound;
    } cases[] = {{Hindrance::keyboardGrabbed, 30000ms},
                 {Hindrance::buttonDown, 3000ms},
                 {Hindrance::keyHeld, 30000ms}};
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.hindrance));
        for (const bool clears : {true, false}) {
            m_keys.strokes.clear();
            lost.clear();
            m_keys.hindranceNow = c.hindrance;
            auto token = start(m_inserter.insert(QStringLiteral("text")));
            m_clock.advance(50ms + c.bound - 30ms);
            EXPECT_TRUE(m_keys.strokes.empty());
            // Meanwhile the clipboard is the user's: a paste of theirs gets what they copied.
            expectPreviousClipboard();
            if (clears) {
                m_keys.hindranceNow = Hindrance::none;
                m_clock.advance(15ms);
                // What ended the wait (a menu's Paste, a held Ctrl+V's last repeat) may still be
                // fetching the user's clipboard: the way stays clear a moment first.
                EXPECT_TRUE(m_keys.strokes.empty());
                m_clock.advance(150ms);
                EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
                m_requests.request(kTargetPid);
                m_clock.advance(150ms);
                ASSERT_TRUE(token->has_value());
                EXPECT_TRUE((*token)->typed);
                EXPECT_EQ(lost.count(), 0);
            } else {
                m_clock.advance(45ms);
                ASSERT_TRUE(token->has_value());
                EXPECT_FALSE((*token)->typed);
                EXPECT_TRUE(m_keys.strokes.empty());
                EXPECT_EQ(lost.count(), 1);
            }
            expectPreviousClipboard();
        }
    }
}

// The way looked clear, but the chord finds it closed (a finger came down on V since the look): the
// paste waits for it again and goes once it is clear; one that never clears ends at the same bound
// as any wait, with the words said kept.
TEST_F(TextInserterTest, AWayClosedSinceTheLookIsWaitedForWithinTheSameBound) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    for (const bool clears : {true, false}) {
        SCOPED_TRACE(clears);
        m_keys.strokes.clear();
        lost.clear();
        m_keys.result = KeySynthesizer::Result::blocked;
        auto token = start(m_inserter.insert(QStringLiteral("text")));
        m_clock.advance(50ms + 30000ms - 30ms);
        EXPECT_FALSE(token->has_value());
        EXPECT_GT(m_keys.strokes.size(), 1u);
        if (clears) {
            m_keys.result = KeySynthesizer::Result::sent;
            m_clock.advance(15ms);
            m_requests.request(kTargetPid);
            m_clock.advance(150ms);
            ASSERT_TRUE(token->has_value());
            EXPECT_TRUE((*token)->typed);
            EXPECT_EQ(m_keys.strokes.back().clipboardText, QStringLiteral("text"));
            EXPECT_EQ(lost.count(), 0);
        } else {
            m_clock.advance(45ms);
            ASSERT_TRUE(token->has_value());
            EXPECT_FALSE((*token)->typed);
            EXPECT_EQ(lost.count(), 1);
        }
        expectPreviousClipboard();
    }
    m_keys.result = KeySynthesizer::Result::sent;
}

// The user copies something while the paste waits for a switcher: the words land once the way is
// clear, and the user's copy is what the clipboard holds afterwards.
TEST_F(TextInserterTest, ACopyMadeWhileThePasteWaitsIsWhatGoesBack) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    m_keys.hindranceNow = KeySynthesizer::Hindrance::keyboardGrabbed;
    auto token = start(m_inserter.insert(QStringLiteral("dictated")));
    m_clock.advance(50ms + 2000ms);
    QGuiApplication::clipboard()->setText(QStringLiteral("copied meanwhile"));
    m_keys.hindranceNow = KeySynthesizer::Hindrance::none;
    m_clock.advance(15ms + 150ms + 50ms);
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    EXPECT_EQ(m_keys.strokes[0].clipboardText, QStringLiteral("dictated"));
    m_requests.request(kTargetPid);
    m_clock.advance(150ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_TRUE((*token)->typed);
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied meanwhile"));
}

// The caller stops wanting the chord while it waits (a hold over its selection running short):
// the wait ends then, not at its bound, and nothing is typed or said.
TEST_F(TextInserterTest, AWaitEndsAsSoonAsTheCallerNoLongerWantsTheChord) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    m_keys.hindranceNow = KeySynthesizer::Hindrance::keyboardGrabbed;
    bool wanted = true;
    auto token = start(m_inserter.insert(QStringLiteral("text"), {}, [&wanted] { return wanted; }));
    m_clock.advance(1000ms);
    EXPECT_FALSE(token->has_value());
    wanted = false;
    m_clock.advance(15ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_FALSE((*token)->typed);
    EXPECT_TRUE(m_keys.strokes.empty());
    EXPECT_EQ(lost.count(), 0);
    expectPreviousClipboard();
}

// A popup of the front program holds the keyboard: the chord goes to it at once; when it kept the
// chord (no fetch: a menu), the chord goes once more after the popup has closed, and only once.
TEST_F(TextInserterTest, AChordAPopupOfTheFrontProgramKeptGoesAgainOnceItCloses) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    m_keys.canHoldInput = true;
    m_keys.frontHolds = true;
    auto token = start(m_inserter.insert(QStringLiteral("text")));
    m_clock.advance(50ms);
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    m_clock.advance(1000ms);
    EXPECT_FALSE(m_keys.inputHeld) << "the user could not close the popup";
    m_clock.advance(2000ms);
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    m_keys.frontHolds = false;
    // Seen closed; the menu's own Paste would fetch now, and no fetch comes.
    m_clock.advance(15ms);
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    m_clock.advance(150ms);
    EXPECT_EQ(m_keys.operations(), (QStringList{"paste", "paste"}));
    EXPECT_EQ(m_keys.strokes[1].clipboardText, QStringLiteral("text"));
    EXPECT_TRUE(m_keys.inputHeld) << "the second chord's fetch waits as the first one's";
    m_requests.request(kTargetPid);
    m_clock.advance(150ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_TRUE((*token)->typed);
    EXPECT_EQ(lost.count(), 0);
    expectPreviousClipboard();

    // Kept again: said, not typed a third time.
    m_keys.strokes.clear();
    m_keys.frontHolds = true;
    token = start(m_inserter.insert(QStringLiteral("text")));
    m_clock.advance(50ms + 1000ms);
    m_keys.frontHolds = false;
    m_clock.advance(15ms + 150ms);
    m_clock.advance(1000ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_EQ(m_keys.operations(), (QStringList{"paste", "paste"}));
    EXPECT_EQ(lost.count(), 1);
    expectPreviousClipboard();
}

// The user picks the menu's Cut or Copy while the paste waits for the menu to close: the clipboard
// then holds the user's contents, and a second chord would paste them back in place of the words.
// None goes; the words are said kept, and the user's contents stay.
TEST_F(TextInserterTest, AfterTheMenusCutOrCopyNoChordGoesAgain) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    m_keys.frontHolds = true;
    auto token = start(m_inserter.insert(QStringLiteral("text")));
    m_clock.advance(50ms + 1000ms); // kept by the menu
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    QGuiApplication::clipboard()->setText(QStringLiteral("the line cut"));
    m_keys.frontHolds = false;
    m_clock.advance(15ms + 150ms);
    m_clock.advance(1000ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_FALSE((*token)->typed);
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the line cut"));
}

// The user picks the menu's own Paste while the paste waits for the menu to close: the field
// fetches the words then, while the menu is still seen open or just after it was seen closed. That
// fetch is the paste's: no second chord, which would give the words twice or, taken for a paste of
// the user's, the user's earlier clipboard.
TEST_F(TextInserterTest, AFetchWhileThePasteWaitsForAPopupToCloseIsThePastes) {
    for (const bool seenClosedFirst : {false, true}) {
        SCOPED_TRACE(seenClosedFirst);
        QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
        m_keys.strokes.clear();
        m_keys.frontHolds = true;
        auto token = start(m_inserter.insert(QStringLiteral("text")));
        m_clock.advance(50ms + 1000ms); // kept by the menu
        ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
        // The menu's Paste, a press of the user's.
        ++m_possiblePastes;
        QStringList answered;
        const auto answer =
            QObject::connect(&m_requests, &ClipboardRequestWatcher::dataRequested,
                             [&answered] { answered << QGuiApplication::clipboard()->text(); });
        if (seenClosedFirst) {
            m_keys.frontHolds = false;
            m_clock.advance(30ms);
        }
        m_requests.request(kTargetPid, QStringLiteral("TARGETS"), 5000);
        m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"), 5000);
        m_keys.frontHolds = false;
        m_clock.advance(15ms);
        m_requests.request(kTargetPid, QStringLiteral("UTF8_STRING"), 5010);
        QObject::disconnect(answer);
        EXPECT_EQ(answered, QStringList(3, QStringLiteral("text")));
        m_clock.advance(150ms);
        ASSERT_TRUE(token->has_value());
        EXPECT_TRUE((*token)->typed);
        m_clock.advance(2000ms);
        EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
        EXPECT_EQ(lost.count(), 0);
        expectPreviousClipboard();
    }
}

// A window manager brings the window a switcher chose to the front just as the chord goes: the
// chord reaches it, and its fetch is the paste's (no word said of a lost paste).
TEST_F(TextInserterTest, AFetchFromTheWindowThatCameToTheFrontAfterTheChordIsThePastes) {
    QSignalSpy lost(&m_inserter, &TextInserter::pasteNotFetched);
    constexpr qint64 kSwitchedTo = 5151;
    auto token = start(m_inserter.insert(QStringLiteral("text")));
    m_clock.advance(50ms);
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    m_front.window = FrontWindowInfo{2, kSwitchedTo, "kate", "Kate", {}, "other", {}};
    m_requests.request(kSwitchedTo);
    m_clock.advance(150ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_EQ(lost.count(), 0);
    expectPreviousClipboard();
}

TEST_F(TextInserterTest, RunsInsertionsAndUndosOneAtATimeInCallOrder) {
    auto first = start(m_inserter.insert(QStringLiteral("one")));
    auto undone = start([](TextInserter* inserter) -> QCoro::Task<bool> {
        co_await inserter->undo(2);
        co_return true;
    }(&m_inserter));
    auto second = start(m_inserter.insert(QStringLiteral("two")));
    auto third = start(m_inserter.insert(QStringLiteral("three")));

    m_clock.advance(50ms);
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    m_requests.request(kTargetPid);
    m_clock.advance(150ms);
    ASSERT_TRUE(first->has_value());
    expectPreviousClipboard();

    m_clock.advance(80ms); // first undo typed at once, second after 80 ms
    EXPECT_EQ(m_keys.operations(), (QStringList{"paste", "undo", "undo"}));
    m_clock.advance(80ms + 99ms);
    EXPECT_FALSE(undone->has_value());
    m_clock.advance(1ms);
    EXPECT_TRUE(undone->has_value());

    for (const char* text : {"two", "three"}) {
        m_clock.advance(50ms);
        EXPECT_EQ(m_keys.strokes.back().clipboardText, QString::fromUtf8(text));
        m_requests.request(kTargetPid);
        m_clock.advance(150ms);
    }
    EXPECT_TRUE(second->has_value());
    EXPECT_TRUE(third->has_value());
    expectPreviousClipboard();
    EXPECT_EQ(m_keys.operations(), (QStringList{"paste", "undo", "undo", "paste", "paste"}));
}

TEST_F(TextInserterTest, CancellationBeforeTheChordTypesNothingAndAfterItChangesNothing) {
    CancelSource early;
    early.cancel();
    auto skipped = start(m_inserter.insert(QStringLiteral("never"), early.token()));
    VirtualClock::settle();
    ASSERT_TRUE(skipped->has_value());
    EXPECT_EQ((*skipped)->text, QStringLiteral("never"));
    EXPECT_TRUE(m_keys.strokes.empty());
    expectPreviousClipboard();

    // Cancelled during the short wait: the chord goes out at once, and the previous clipboard
    // still waits for the target, so it is never what gets pasted.
    CancelSource late;
    auto token = start(m_inserter.insert(QStringLiteral("late"), late.token()));
    m_clock.advance(10ms);
    late.cancel();
    VirtualClock::settle();
    EXPECT_EQ(m_keys.operations(), QStringList{"paste"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("late"));
    m_requests.request(kTargetPid);
    m_clock.advance(150ms);
    EXPECT_TRUE(token->has_value());
    expectPreviousClipboard();
}

TEST_F(TextInserterTest, EmptyClipboardStaysEmptyAndAnUntypedChordRestoresAtOnce) {
    QGuiApplication::clipboard()->clear();
    m_keys.result = KeySynthesizer::Result::unavailable;
    auto token = start(m_inserter.insert(QString()));
    m_clock.advance(50ms);
    ASSERT_TRUE(token->has_value());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!data || data->formats().isEmpty());
}

TEST_F(TextInserterTest, ACopyMadeBeforeTheRestoreIsNewerAndStays) {
    auto token = start(m_inserter.insert(QStringLiteral("dictated")));
    m_clock.advance(50ms);
    ASSERT_EQ(m_keys.operations(), QStringList{"paste"});
    QGuiApplication::clipboard()->setText(QStringLiteral("copied meanwhile"));
    m_requests.request(kTargetPid);
    m_clock.advance(150ms);
    ASSERT_TRUE(token->has_value());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied meanwhile"));
}

TEST_F(TextInserterTest, APasteUnderWayGivesTheClipboardBackWhenTheInserterGoesOrTheApplicationQuits) {
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting);
        SetUp();
        auto inserter =
            std::make_unique<TextInserter>(&m_clipboard, &m_keys, &m_front, &m_requests, &m_clock);
        auto token = start(inserter->insert(QStringLiteral("dictated")));
        m_clock.advance(50ms); // pasted; the target has not fetched yet
        ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("dictated"));

        if (quitting) {
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec(); // returns with aboutToQuit emitted
        } else {
            inserter.reset();
        }
        expectPreviousClipboard();
        m_clock.advance(1000ms); // the insertion ends without a second restore
        EXPECT_TRUE(token->has_value());
        expectPreviousClipboard();
    }
}

TEST_F(TextInserterTest, APreviousClipboardThatCannotBeReadWholeIsLeftAloneAndTheTextTyped) {
    FixedSelections owner;
    owner.clipboard.hasOwner = true;
    owner.clipboard.complete = false;
    owner.clipboard.formats = {{QStringLiteral("UTF8_STRING"), QByteArray("first part")}};
    ClipboardManager clipboard(&owner);
    TextInserter inserter(&clipboard, &m_keys, &m_front, &m_requests, &m_clock);
    const quint64 changes = ClipboardManager::changeCount();

    auto token = start(inserter.insert(QStringLiteral("héllo")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return token->has_value(); }));
    EXPECT_EQ(m_keys.operations(), QStringList{"type"});
    EXPECT_EQ(m_keys.typedTexts, QStringList{"héllo"});
    EXPECT_EQ(ClipboardManager::changeCount(), changes);
    expectPreviousClipboard();

    // A finger on a key of the text: the typing waits for it as the chord waits for V, up to the
    // same bound, and past it the words are said kept, not typed short of a letter.
    QSignalSpy lost(&inserter, &TextInserter::pasteNotFetched);
    for (const bool lifts : {true, false}) {
        SCOPED_TRACE(lifts);
        m_keys.strokes.clear();
        m_keys.hindranceNow = KeySynthesizer::Hindrance::keyHeld;
        token = start(inserter.insert(QStringLiteral("have")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_clock.pendingCalls() > 0; }));
        m_clock.advance(30000ms - 15ms);
        EXPECT_TRUE(m_keys.strokes.empty());
        if (lifts)
            m_keys.hindranceNow = KeySynthesizer::Hindrance::none;
        m_clock.advance(15ms);
        ASSERT_TRUE(token->has_value());
        EXPECT_EQ((*token)->typed, lifts);
        EXPECT_EQ(m_keys.operations(), lifts ? QStringList{"type"} : QStringList{});
        EXPECT_EQ(lost.count(), lifts ? 0 : 1);
    }
}

} // namespace
