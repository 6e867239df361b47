// The help page's support chat offscreen, signed in through the real account service and answered
// by FakeCloud's server-sent events.
#include "ui/dashboard/HelpView.h"
#include "account/AuthService.h"
#include "account/SupportChatViewModel.h"
#include "platform/SettingsKeys.h"
#include "support/FakeCloud.h"
#include "support/FakeSecureStore.h"
#include "support/VirtualClock.h"
#include "ui/dashboard/ChatInputEditor.h"
#include "ui/dashboard/ErrorBanner.h"
#include "ui/dashboard/MessageBubble.h"
#include "ui/dashboard/TypingIndicator.h"
#include "ui/support/WidgetTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using test::FakeCloud;
using test::FakeSecureStore;
using test::WidgetTest;

// The path the chat posts to; each test routes a fake answer there.
const QString route = QStringLiteral("/api/support-chat");

// Wraps text as one streamed chunk, {"choices":[{"delta":{"content":text}}]} in compact JSON,
// which tests send after "data: " as a server-sent event.
QByteArray piece(const QString& text) {
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", text}}}}}}};
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

// A real AuthService runs on a fake secure store and a fake cloud, with tokens stored so each test
// starts signed in.
class HelpViewTest : public WidgetTest {
protected:
    HelpViewTest() {
        // The token payload holds only an exp claim of 2e9 and is base64url-encoded without
        // padding, the form a token's parts use.
        const QByteArray payload =
            QJsonDocument(QJsonObject{{"exp", 2e9}})
                .toJson(QJsonDocument::Compact)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // Three dot-separated parts with the payload in the middle; members are built before this
        // body, so these are stored after `auth` exists and are found when it reads the stored
        // session.
        store->items.insert(SettingsKeys::legacyAccessToken,
                            "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(payload) + ".c2ln");
        store->items.insert(SettingsKeys::legacyRefreshToken, "refresh");
        open();
    }
    // Builds and shows a new page and picks out its parts; a test calls it again to revisit the
    // page.
    void open() {
        page = std::make_unique<HelpView>(&auth);
        // The view model is created only when the page is first shown, so it is null until show.
        EXPECT_EQ(page->model(), nullptr) << "the model is made when the page is first shown";
        show(*page, 760, 620);
        chat = page->model();
        editor = page->findChild<ChatInputEditor*>("supportInput");
        placeholder = page->findChild<QLabel*>("supportInputPlaceholder");
        send = page->findChild<QToolButton*>("supportSendButton");
        clear = page->findChild<QPushButton*>("supportClearButton");
        ASSERT_TRUE(chat && editor && placeholder && send && clear);
    }
    // Keeps visible bubbles only, so an answer with no text yet is left out, and sorts them by y
    // to give screen order whatever the child order is.
    QList<MessageBubble*> bubbles() const {
        QList<MessageBubble*> shown;
        for (MessageBubble* bubble : page->findChildren<MessageBubble*>()) {
            if (bubble->isVisible())
                shown.append(bubble);
        }
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return shown;
    }
    // Returns the named widget only when it exists and is visible, else null.
    template <typename Widget> Widget* shown(const char* name) const {
        auto* widget = page->findChild<Widget*>(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }
    bool finishes() {
        // Waits for streaming to end, then settles the layout; the comma expression runs settle
        // only after a successful wait and still yields true.
        return QTest::qWaitFor([&]() { return !chat->isStreaming(); }) && (settle(), true);
    }

    FakeCloud cloud;
    // Shared with AuthService, which receives the pointer, while tests keep changing its items.
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("Quorvel.conf")};
    // Built after `store` and `defaults`, which it is given, as members follow declaration order.
    AuthService auth{store, &defaults, cloud.url("/")};
    std::unique_ptr<HelpView> page;
    SupportChatViewModel* chat = nullptr;
    ChatInputEditor* editor = nullptr;
    QLabel* placeholder = nullptr;
    QToolButton* send = nullptr;
    QPushButton* clear = nullptr;
};

TEST_F(HelpViewTest, ANewPageShowsTheGreetingAsAnAnswerAndWaitsForInput) {
    const QList<MessageBubble*> shownBubbles = bubbles();
    ASSERT_EQ(shownBubbles.size(), 1);
    EXPECT_EQ(shownBubbles.first()->content(), SupportChatViewModel::greeting().content);
    EXPECT_FALSE(shownBubbles.first()->isFromUser());
    // Answers start at the bubble's left edge.
    EXPECT_EQ(shownBubbles.first()->boxRect().left(), 0) << "answers sit at the leading edge";
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), "Describe your issue...");
    EXPECT_FALSE(send->isEnabled());
    // Clear is enabled with only the greeting shown, while send waits for text.
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(editor->isEnabled());
}

TEST_F(HelpViewTest, SignedOutThePageSaysTheChatNeedsAnAccountBeforeAnythingIsTyped) {
    // Waiting for the load means signOut acts on a loaded session rather than racing it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return auth.hasLoadedStoredSession(); }));
    settle();
    EXPECT_FALSE(shown<QLabel>("supportSignedOutNotice")) << "signed in";

    auth.signOut();
    settle();
    QLabel* notice = shown<QLabel>("supportSignedOutNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), SupportChatViewModel::signedOutMessage);
    // The notice shows without any request reaching the cloud.
    EXPECT_TRUE(cloud.requests().isEmpty());
}

// Open while the stored session still loads: the line waits for the load, then shows signed out.
TEST_F(HelpViewTest, APageOpenWhileTheSessionLoadsSaysSignedOutOnceTheLoadEnds) {
    auto emptyStore = std::make_shared<FakeSecureStore>();
    // hold keeps the store from answering until release, so the page opens while the session is
    // still loading.
    emptyStore->hold();
    AuthService loading{emptyStore, &defaults, cloud.url("/")};
    HelpView help(&loading);
    show(help, 760, 620);
    auto* notice = help.findChild<QLabel*>("supportSignedOutNotice");
    ASSERT_TRUE(notice);
    // Before the load ends, signed in or out is unknown, so the notice stays hidden.
    EXPECT_FALSE(notice->isVisible()) << "nothing is known yet";

    emptyStore->release();
    // The load is allowed up to 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return loading.hasLoadedStoredSession(); }, 60000));
    settle();
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(HelpViewTest, SpacesHideThePlaceholderButReturnSendsNothingAndShiftReturnBreaksTheLine) {
    editor->setFocus();
    QTest::keyClicks(editor, "   ");
    // Blanks hide the placeholder but leave send disabled.
    EXPECT_FALSE(placeholder->isVisible()) << "any text hides the placeholder";
    EXPECT_FALSE(send->isEnabled());

    // Return with only blanks sends nothing and adds no line break.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), "   ") << "Return never breaks the line";
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor->toPlainText(), "   \n");
    // The editor's text is mirrored into the view model.
    EXPECT_EQ(chat->inputText(), "   \n");
    settle();
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(cloud.requestCount(), 0);

    editor->clear();
    EXPECT_TRUE(placeholder->isVisible());
}

TEST_F(HelpViewTest, ReturnSendsAndTheControlsWaitForTheAnswer) {
    // Two pieces 150 ms apart, "Hel" then "lo" with the end marker; the delay leaves time to see
    // the waiting state.
    cloud.route("POST", route)
        .answer(FakeAnswer::stream(200, {{150ms, "data: " + piece("Hel") + "\n\n"},
                                         {150ms, "data: " + piece("lo") + "\n\ndata: [DONE]\n\n"}}));
    editor->setFocus();
    QTest::keyClicks(editor, "Nothing gets typed");
    EXPECT_TRUE(send->isEnabled());
    QTest::keyClick(editor, Qt::Key_Return);

    // Sending empties the editor at once, bringing the placeholder back.
    EXPECT_EQ(editor->toPlainText(), QString());
    EXPECT_TRUE(placeholder->isVisible());
    settle();
    QList<MessageBubble*> shownBubbles = bubbles();
    // Greeting and question only: the answer shows nothing until its first piece.
    ASSERT_EQ(shownBubbles.size(), 2) << "the empty answer does not show yet";
    MessageBubble* question = shownBubbles.last();
    EXPECT_TRUE(question->isFromUser());
    EXPECT_EQ(question->content(), "Nothing gets typed");
    EXPECT_EQ(question->boxRect().right(), question->width() - 1)
        << "the user's messages sit at the trailing edge";
    // A short question's box is under half the bubble's width.
    EXPECT_LT(question->boxRect().width(), question->width() / 2) << "the box hugs a short text";
    ASSERT_NE(shown<TypingIndicator>("supportTypingIndicator"), nullptr);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(send->isEnabled());

    // The third bubble appears with the first piece of the answer.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bubbles().size() == 3; }));
    EXPECT_EQ(shown<TypingIndicator>("supportTypingIndicator"), nullptr) << "gone with the first piece";
    EXPECT_FALSE(clear->isEnabled());
    ASSERT_TRUE(finishes());
    // The pieces are joined in order into "Hello".
    EXPECT_EQ(bubbles().last()->content(), "Hello");
    EXPECT_FALSE(bubbles().last()->isFromUser());
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(editor->hasFocus()) << "ready for the next message";
    EXPECT_FALSE(send->isEnabled()) << "nothing typed yet";
}

TEST_F(HelpViewTest, MarkupInMessagesIsShownAsTyped) {
    const QString link = QStringLiteral("<a href=\"https://example.com\">open</a> <b>now</b>");
    cloud.route("POST", route).answer(FakeAnswer::sse({piece(link), "[DONE]"}));
    chat->setInputText(link);
    chat->sendMessage();
    ASSERT_TRUE(finishes());
    // mid(1) skips the greeting; question and answer both show the markup as text, with no link
    // made or clickable.
    for (MessageBubble* bubble : bubbles().mid(1)) {
        EXPECT_EQ(bubble->textView()->toPlainText(), link);
        EXPECT_FALSE(bubble->textView()->toHtml().contains("<a href")) << "no link is made";
        EXPECT_FALSE(bubble->textView()->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    }
}

TEST_F(HelpViewTest, AFailureShowsTheBannerLastUntilTheNextSendAndClearStartsOver) {
    // The first send gets HTTP 500, the second an answer after 100 ms.
    cloud.route("POST", route)
        .answers({FakeAnswer::status(500), FakeAnswer::sse({piece("Fine now"), "[DONE]"}, 100ms)});
    chat->setInputText("First");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(finishes());
    auto* banner = shown<ErrorBanner>("supportErrorBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->message(), "Server returned an error (HTTP 500). Please try again.");
    // The banner sits below the last bubble.
    EXPECT_GT(banner->y(), bubbles().last()->y());

    chat->setInputText("Second");
    QTest::mouseClick(send, Qt::LeftButton);
    settle();
    // A new send hides the banner at once.
    EXPECT_EQ(shown<ErrorBanner>("supportErrorBanner"), nullptr);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(bubbles().size(), 4);

    editor->setPlainText("draft");
    // Clear drops the conversation and the draft, leaving only the greeting.
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    ASSERT_EQ(bubbles().size(), 1);
    EXPECT_EQ(bubbles().first()->content(), SupportChatViewModel::greeting().content);
    EXPECT_EQ(editor->toPlainText(), QString());
}

TEST_F(HelpViewTest, ARevisitStartsAFreshConversation) {
    cloud.route("POST", route).answer(FakeAnswer::sse({piece("Answer"), "[DONE]"}));
    chat->setInputText("Question");
    chat->sendMessage();
    ASSERT_TRUE(finishes());
    EXPECT_EQ(bubbles().size(), 3);

    // Destroying the page and opening a new one gives a new view model, so only the greeting is
    // left.
    page.reset();
    open();
    ASSERT_EQ(bubbles().size(), 1);
    EXPECT_EQ(chat->messages().size(), 1);
    EXPECT_EQ(bubbles().first()->content(), SupportChatViewModel::greeting().content);
}

TEST_F(HelpViewTest, LongTextWrapsTheBubbleAndTheEditorGrowsToItsLimit) {
    const QString words =
        QStringLiteral("The shortcut works in some applications but not in others. ").repeated(8);
    cloud.route("POST", route)
        .answer(FakeAnswer::sse({piece(QString(3000, u'x')), "[DONE]"})); // one unbroken word
    chat->setInputText(words);
    chat->sendMessage();
    ASSERT_TRUE(finishes());
    MessageBubble* question = bubbles().at(1);
    MessageBubble* answer = bubbles().at(2);
    // The question keeps `oppositeMargin` free on the side away from its edge.
    EXPECT_LE(question->boxRect().width(), question->width() - MessageBubble::oppositeMargin);
    EXPECT_GT(question->height(), 3 * QFontMetrics(question->font()).height()) << "wraps onto several lines";
    EXPECT_LE(answer->boxRect().right(), answer->width() - MessageBubble::oppositeMargin);
    auto* conversation = page->findChild<QScrollArea*>("supportConversation");
    // Neither the wrapped question nor the unbroken answer makes the conversation scroll sideways.
    EXPECT_EQ(conversation->horizontalScrollBar()->maximum(), 0)
        << "a long word wraps, never widens the page";

    editor->setFocus();
    // One empty line keeps the editor at its minimum height.
    EXPECT_EQ(editor->height(), ChatInputEditor::minimumEditorHeight);
    QTest::keyClicks(editor, "one");
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, "two");
    settle();
    const int twoLines = editor->height();
    EXPECT_GT(twoLines, ChatInputEditor::minimumEditorHeight);
    for (int line = 0; line < 8; ++line) {
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, "more");
    }
    settle();
    // Ten lines exceed the limit, so the editor stops at its maximum height.
    EXPECT_EQ(editor->height(), ChatInputEditor::maximumEditorHeight);
}

TEST_F(HelpViewTest, TheConversationFollowsTheAnswerToItsEnd) {
    QList<test::StreamPiece> pieces;
    // Thirty lines sent 20 ms apart make an answer taller than the view.
    for (int i = 0; i < 30; ++i)
        pieces.append(
            {20ms, "data: " + piece(QStringLiteral("Line %1 of a long answer.\n").arg(i)) + "\n\n"});
    cloud.route("POST", route).answer(FakeAnswer::stream(200, pieces));
    auto* bar = page->findChild<QScrollArea*>("supportConversation")->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);

    chat->setInputText("Tell me everything");
    chat->sendMessage();
    ASSERT_TRUE(finishes());
    ASSERT_GT(bar->maximum(), 0);
    // Once the answer ends, the conversation is scrolled to its bottom.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return bar->value() == bar->maximum(); }));
}

TEST(TypingIndicator, WalksItsBrightDotEveryIntervalAndStartsOverWhenShownAgain) {
    test::VirtualClock clock;
    // Dots of size 5 and a 350 ms interval, timed by the virtual clock.
    TypingIndicator indicator(5, 350ms, &clock);
    // Width is 12 + three dots of 5 with 4 between + 12 = 47; height is 8 + 5 + 8 = 21.
    EXPECT_EQ(indicator.sizeHint(), QSize(12 + 5 + 4 + 5 + 4 + 5 + 12, 8 + 5 + 8));
    indicator.show();
    QList<int> phases{indicator.phase()};
    for (int step = 0; step < 4; ++step) {
        // 349 ms is short of the interval; the next 1 ms reaches it.
        clock.advance(349ms);
        EXPECT_EQ(indicator.phase(), phases.last()) << "not before the interval";
        clock.advance(1ms);
        phases.append(indicator.phase());
    }
    // Three dots, so the phase wraps from 2 back to 0.
    EXPECT_EQ(phases, (QList<int>{0, 1, 2, 0, 1}));

    indicator.hide();
    clock.advance(1s);
    // Hiding stops the timer, so a whole second passes with the phase left at 1.
    EXPECT_EQ(indicator.phase(), 1) << "stopped while hidden";
    indicator.show();
    EXPECT_EQ(indicator.phase(), 0);
    // Showing again resets the phase to 0 with exactly one call pending on the clock.
    EXPECT_EQ(clock.pendingCalls(), 1u);
}

} // namespace
} // namespace quorvel
