// The support chat against FakeCloud's server-sent events, signed in through the real account
// service (in-memory secure store), on a virtual clock.
#include "account/AuthService.h"
#include "account/AuthTestSupport.h"
#include "account/SupportChatViewModel.h"
#include "platform/SettingsKeys.h"
#include "support/FakeCloud.h"
#include "support/FakeSecureStore.h"
#include "support/VirtualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Path the fake server answers on; the first test checks that the view model's endpoint is this
// path on the fake cloud's own address.
const QString route = QStringLiteral("/api/support-chat");
// The longest real wait for a network event: a loaded machine may take seconds.
constexpr std::chrono::milliseconds realWait = 60s;

/// A chunk of the chat-completions stream carrying `text`.
QByteArray piece(const QString& text) {
    const QJsonObject delta{{"content", text}};
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"delta", delta}}}}};
    // Compact output keeps a chunk on one line. Indented JSON would hold line breaks, and the
    // splitter would cut one event into several data lines.
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

// Frames a piece as one whole event: the "data: " prefix, then a blank line. Used where a test
// builds a stream write by hand instead of through FakeAnswer::sse.
QByteArray dataLine(const QString& text) {
    return "data: " + piece(text) + "\n\n";
}

// A message reduced to role and content, so whole conversations compare with == and ids play no
// part.
struct Turn {
    QString role;
    QString content;
    friend bool operator==(const Turn&, const Turn&) = default;
};

// googletest finds this overload by name, so a failed comparison prints `role: "content"` instead
// of raw bytes.
void PrintTo(const Turn& turn, std::ostream* out) {
    *out << turn.role.toStdString() << ": \"" << turn.content.toStdString() << '"';
}

// The history the view model put into a request body. Later tests compare it to show which turns
// are sent and which are left out.
QJsonArray sentMessages(const RecordedRequest& request) {
    return request.json().value("messages").toArray();
}

// Each test gets a fresh virtual clock, a fake cloud on that clock, a secure store holding tokens,
// and a view model wired to a real AuthService over them.
class SupportChatTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, auth included. The tests still expect
    // this auth to count as signed in, and the last failure test checks it.
    SupportChatTest() {
        store->items.insert(SettingsKeys::legacyAccessToken, accessToken);
        store->items.insert(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh-1"));
    }

    // Types the text and presses send, as a user would. Whether the input is then cleared shows
    // whether the send was accepted.
    void send(const QString& text) {
        chat->setInputText(text);
        chat->sendMessage();
    }
    // Lets the exchange run to its end. Virtual time moves only to calls falling due within `step`
    // (the fake server's timed writes); whatever else the exchange waits for is real network work,
    // waited for by its event, so a slow machine only takes longer. False when the exchange is
    // still running after `limit` of virtual time, or no event came for a minute.
    bool finishes(std::chrono::milliseconds step = 100ms, std::chrono::milliseconds limit = 5s) {
        // A worked case: writes at 0 ms and then 50 ms. After the first write untilNextCall is 50
        // ms, which is within the 100 ms step, so the clock jumps exactly 50 ms and moved becomes
        // 50. The view model's 60 s idle timer is never within step, so this loop never advances
        // to it.
        std::chrono::milliseconds moved{0};
        const auto dueSoon = [&] {
            const std::optional<Clock::Duration> next = clock.untilNextCall();
            return next && *next <= step;
        };
        while (chat->isStreaming()) {
            if (dueSoon()) {
                const Clock::Duration next = *clock.untilNextCall();
                moved += next;
                // The limit is checked before advancing, so the clock never passes it. A server
                // that keeps scheduling writes fails the test instead of looping forever.
                if (moved > limit)
                    return false;
                clock.advance(next);
                continue;
            }
            // The real wait also ends when a timed call comes due within step. A write the server
            // schedules only after network activity is then advanced on the next pass.
            if (!arrives([&] { return !chat->isStreaming() || dueSoon(); }))
                return false;
        }
        return true;
    }
    // Waits for `condition` as long as a loaded machine may need (it returns as soon as it holds).
    static bool arrives(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60000); }
    // Drops message ids, so tests compare roles and text only.
    QList<Turn> conversation() const {
        QList<Turn> turns;
        for (const ChatMessage& message : chat->messages())
            turns.append({message.role, message.content});
        return turns;
    }
    // The greeting text comes from the view model itself, so no test hard-codes it.
    static Turn greeting() { return {"assistant", SupportChatViewModel::greeting().content}; }
    static Turn user(const QString& text) { return {"user", text}; }
    static Turn answer(const QString& text) { return {"assistant", text}; }

    // Declaration order matters. The clock comes before the cloud, auth and chat, which keep its
    // address, and the store, folder and defaults come before auth. Destruction runs in reverse,
    // so chat goes first, then auth, the cloud and the clock.
    VirtualClock clock;
    FakeCloud cloud{&clock};
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    // Gives UserDefaults a settings file in a folder removed when the fixture ends.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Quorvel.conf"))};
    // An expiry of 2030-01-01 00:00 UTC, in seconds since the epoch. The first test checks that
    // this exact token goes out after "Bearer ".
    QString accessToken =
        tokenExpiringAt(double(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()),
                        QStringLiteral("chat"));
    AuthService auth{store, &defaults, cloud.url(QStringLiteral("/")), &clock};
    // Held by pointer so the last test can destroy the model while an exchange is still running.
    std::unique_ptr<SupportChatViewModel> chat = std::make_unique<SupportChatViewModel>(&auth, &clock);
};

} // namespace

TEST_F(SupportChatTest, StartsWithTheGreetingAndSendsTheTrimmedInputWithTwoHeaders) {
    EXPECT_EQ(conversation(), QList<Turn>{greeting()});
    EXPECT_EQ(chat->messages().first().id, SupportChatViewModel::greeting().id);
    EXPECT_EQ(chat->endpoint(), cloud.url(route));
    // One 200 event stream carrying a "Hi" piece and then the end marker.
    cloud.route("POST", route).answer(FakeAnswer::sse({piece("Hi"), "[DONE]"}));

    // White space alone sends nothing and keeps the input.
    send(QStringLiteral(" \n\t "));
    // Input of white space only is refused: nothing streams, the text stays, and canSend stays
    // false.
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->inputText(), QStringLiteral(" \n\t "));
    EXPECT_FALSE(chat->canSend());

    // Trimming removes the outer spaces and the trailing newline but keeps the inner one. "  The
    // shortcut\ndoes nothing \n" becomes "The shortcut\ndoes nothing".
    send(QStringLiteral("  The shortcut\ndoes nothing \n"));
    EXPECT_EQ(chat->inputText(), QString());
    EXPECT_TRUE(chat->isStreaming());
    // Both flags rise at the moment of sending, before any byte comes back.
    EXPECT_TRUE(chat->isWaitingForFirstChunk());
    ASSERT_TRUE(finishes());

    ASSERT_EQ(cloud.requestCount(), 1);
    const RecordedRequest& request = cloud.request(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), route.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + accessToken.toUtf8());
    // Only Content-Type and Authorization are expected; no version header is sent.
    EXPECT_FALSE(request.hasHeader("X-App-Version"));
    // The greeting that heads the conversation is not sent. The body holds just the user turn plus
    // the support variant.
    EXPECT_EQ(request.json(),
              (QJsonObject{{"messages", QJsonArray{QJsonObject{{"role", "user"},
                                                               {"content", "The shortcut\ndoes nothing"}}}},
                           {"variant", "support"}}));
    EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("The shortcut\ndoes nothing"), answer("Hi")}));
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
}

TEST_F(SupportChatTest, JoinsPiecesInOrderEndsTheWaitWithTheFirstPayloadAndStopsAtDone) {
    // Each delay counts from the write before it, so every clock.advance(100ms) below releases
    // exactly one write. The first write is a role-only delta: a payload with no text.
    cloud.route("POST", route)
        .answer(FakeAnswer::stream(200, {{0ms, R"(data: {"choices":[{"delta":{"role":"assistant"}}]})"
                                               "\n\n"},
                                         {100ms, dataLine("Hel")},
                                         {100ms, dataLine("lo")},
                                         {100ms, "data: [DONE]\n\n" + dataLine(" after the end")},
                                         {100ms, dataLine(" later still")}}));
    // Records every change of the waiting flag. Expecting {true, false} means one rise at the send
    // and one fall at the first payload, with no flicker between.
    QList<bool> waiting;
    QObject::connect(chat.get(), &SupportChatViewModel::isWaitingForFirstChunkChanged,
                     [&]() { waiting.append(chat->isWaitingForFirstChunk()); });
    send(QStringLiteral("Help"));
    // Waiting for the request first lets the 0 ms write flow before the waiting flag is checked.
    ASSERT_TRUE(cloud.waitForRequests(1, realWait));

    // A payload without text ends the wait, before any text shows.
    ASSERT_TRUE(arrives([&]() { return !chat->isWaitingForFirstChunk(); }));
    EXPECT_TRUE(chat->isStreaming());
    // The first payload alone creates an empty assistant turn.
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Help"), answer("")}));

    clock.advance(100ms);
    ASSERT_TRUE(arrives([&]() { return conversation().last() == answer("Hel"); }));
    clock.advance(100ms);
    ASSERT_TRUE(arrives([&]() { return conversation().last() == answer("Hello"); }));
    EXPECT_TRUE(chat->isStreaming());
    // This write carries the end marker and " after the end" together. Parsing stops at the
    // marker, so that text never lands. The second advance of 1 s then releases " later still",
    // which must be ignored as well.
    clock.advance(100ms);
    ASSERT_TRUE(arrives([&]() { return !chat->isStreaming(); }));
    clock.advance(1s);
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Help"), answer("Hello")}));
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
}

// How a successful body reads, whatever its line breaks and noise: the answer that remains.
TEST_F(SupportChatTest, ReadsEveryWellFormedBodyIntoOneAnswer) {
    // One MB with no break inside, the splitter's long-line case seen through the whole chat.
    const QByteArray big(1024 * 1024, 'z');
    struct Case {
        const char* name;
        FakeAnswer body;
        QString answer;
    };
    // In the noise case only "Hel" and "lo" count. The comment, the other fields, "data:" without
    // a space, invalid JSON and a numeric content are all skipped. "[DONE] " with its trailing
    // space is a payload, not the end, so "lo" after it still lands. The last three cases end with
    // the empty-answer text as the assistant's turn and no banner.
    const QList<Case> cases{
        {"no end marker", FakeAnswer::sse({piece("Hel"), piece("lo")}), "Hello"},
        {"CRLF",
         FakeAnswer::stream(200, {{0ms, "data: " + piece("Hel") + "\r\n\r\ndata: " + piece("lo") +
                                            "\r\n\r\ndata: [DONE]\r\n\r\n"}}),
         "Hello"},
        {"lone CR",
         FakeAnswer::stream(
             200, {{0ms, "data: " + piece("Hel") + "\r\rdata: " + piece("lo") + "\r\rdata: [DONE]\r"}}),
         "Hello"},
        {"CR and LF in separate writes",
         FakeAnswer::stream(
             200,
             {{0ms, "data: " + piece("Hel") + "\r"}, {50ms, "\ndata: " + piece("lo") + "\r"}, {50ms, "\n"}}),
         "Hello"},
        {"a line split across two writes 50 ms apart",
         FakeAnswer::stream(200, {{0ms, R"(data: {"choices":[{"delta":{"content":"Hel)"},
                                  {50ms, "lo\"}}]}\n\ndata: [DONE]\n\n"}}),
         "Hello"},
        {"a last line without a break", FakeAnswer::stream(200, {{0ms, "data: " + piece("Hello")}}), "Hello"},
        {"noise between pieces",
         FakeAnswer::stream(200, {{0ms, ": ping\nevent: message\nid: 7\n\n"},
                                  {0ms, "data:" + piece("no space") + "\n"},
                                  {0ms, dataLine("Hel")},
                                  {0ms, "data: {not json\n"},
                                  {0ms, R"(data: {"choices":[{"delta":{"content":42}}]})"
                                        "\n"},
                                  {0ms, "data: [DONE] \n"},
                                  {0ms, dataLine("lo")},
                                  {0ms, "data: [DONE]\n"}}),
         "Hello"},
        {"HTML stays text", FakeAnswer::sse({piece("<a href=\"x\">link</a>"), "[DONE]"}),
         "<a href=\"x\">link</a>"},
        {"a 1 MB line", FakeAnswer::sse({piece(QString::fromLatin1(big)), "[DONE]"}),
         QString::fromLatin1(big)},
        {"only the end marker", FakeAnswer::sse({"[DONE]"}), SupportChatViewModel::emptyAnswerMessage},
        {"an empty body", FakeAnswer::status(200, {}, "text/event-stream"),
         SupportChatViewModel::emptyAnswerMessage},
        {"only payloads without text", FakeAnswer::sse({"{}", piece(""), "[DONE]"}),
         SupportChatViewModel::emptyAnswerMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing between cases keeps each conversation at exactly three turns, and each case
        // routes its own answer.
        chat->clearChat();
        cloud.route("POST", route).answer(c.body);
        send(QStringLiteral("Question"));
        ASSERT_TRUE(finishes());
        const QList<Turn> turns = conversation();
        ASSERT_EQ(turns.size(), 3);
        EXPECT_EQ(turns.at(1), user("Question"));
        EXPECT_EQ(turns.at(2).role, "assistant");
        // Sizes are compared first, and content only as a boolean, so a failed 1 MB case reports
        // two numbers instead of printing megabytes.
        EXPECT_EQ(turns.at(2).content.size(), c.answer.size());
        EXPECT_TRUE(turns.at(2).content == c.answer);
        EXPECT_EQ(chat->errorMessage(), std::nullopt);
        EXPECT_FALSE(chat->isWaitingForFirstChunk());
    }
}

// Every failure keeps the user's message, leaves nothing of the answer and shows its banner.
TEST_F(SupportChatTest, AFailureLeavesTheUserMessageAndItsBannerOnly) {
    struct Case {
        const char* name;
        FakeAnswer body;
        QString banner;
    };
    // The 500 reply carries a valid event body that must not be read. "cut midway" shows "Hel"
    // before the cut, and that text must also disappear.
    const QList<Case> failures{
        {"500", FakeAnswer::status(500, dataLine("not read"), "text/event-stream"),
         "Server returned an error (HTTP 500). Please try again."},
        {"401", FakeAnswer::json(401, {{"msg", "expired"}}),
         "Server returned an error (HTTP 401). Please try again."},
        {"426", FakeAnswer::json(426, {}), "Server returned an error (HTTP 426). Please try again."},
        {"cut midway", FakeAnswer::stream(200, {{0ms, dataLine("Hel")}, {50ms, "data: {\"choi"}}).thenCut(),
         SupportChatViewModel::connectionMessage},
        {"closed without an answer", FakeAnswer::closeWithoutAnswer(),
         SupportChatViewModel::connectionMessage},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        chat->clearChat();
        cloud.route("POST", route).answer(c.body);
        send(QStringLiteral("Question"));
        ASSERT_TRUE(finishes());
        // Only the greeting and the user's turn remain, even where part of an answer had already
        // shown.
        EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Question")}));
        EXPECT_EQ(chat->errorMessage(), c.banner);
        EXPECT_FALSE(chat->isWaitingForFirstChunk());
    }
    // A refused request leaves the session alone.
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_TRUE(store->items.contains(SettingsKeys::legacyAccessToken));
}

TEST_F(SupportChatTest, AStalledStreamEndsWithTheConnectionMessageAfterItsIdleTimeOut) {
    EXPECT_EQ(SupportChatViewModel::Options::defaults().idleTimeout, 60s);
    // Both answers stall for 120 s, well past the 60 s time-out. The first stalls mid-body, the
    // second before its head.
    cloud.route("POST", route)
        .answers({FakeAnswer::stream(200, {{0ms, dataLine("Hel")}, {120s, dataLine("lo")}}),
                  FakeAnswer::sse({piece("late")}).after(120s)});

    send(QStringLiteral("Stalled body"));
    ASSERT_TRUE(arrives([&]() { return conversation().last() == answer("Hel"); }));
    clock.advance(59s);
    EXPECT_TRUE(chat->isStreaming()) << "59 s of silence is still within the time-out";
    // 59 s plus 2 s makes 61 s of silence, just past the time-out. This avoids depending on
    // whether the timer fires exactly at 60 s.
    clock.advance(2s);
    ASSERT_TRUE(arrives([&]() { return !chat->isStreaming(); }));
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Stalled body")}));
    EXPECT_EQ(chat->errorMessage(), SupportChatViewModel::connectionMessage);

    // Waiting for the head counts too.
    send(QStringLiteral("Stalled head"));
    ASSERT_TRUE(cloud.waitForRequests(2, realWait));
    clock.advance(61s);
    ASSERT_TRUE(arrives([&]() { return !chat->isStreaming(); }));
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Stalled body"), user("Stalled head")}));
    EXPECT_EQ(chat->errorMessage(), SupportChatViewModel::connectionMessage);
    // Two abandoned connections: the client closed both stalled exchanges itself.
    EXPECT_TRUE(cloud.waitForAbandoned(2, realWait));
}

TEST_F(SupportChatTest, ClearDuringAStreamLetsNothingOfItLandInTheNextExchange) {
    // The old stream would still write " late" at 100 ms and the end marker at 200 ms. The new one
    // writes "new" only at 300 ms, so the 200 ms advance below falls where only the old exchange
    // could act.
    cloud.route("POST", route)
        .answers({FakeAnswer::stream(
                      200, {{0ms, dataLine("old")}, {100ms, dataLine(" late")}, {100ms, "data: [DONE]\n\n"}}),
                  FakeAnswer::stream(200, {{300ms, dataLine("new")}, {100ms, "data: [DONE]\n\n"}})});

    send(QStringLiteral("First"));
    ASSERT_TRUE(arrives([&]() { return conversation().last() == answer("old"); }));
    // Text typed before the clear is discarded with the conversation.
    chat->setInputText(QStringLiteral("typed"));
    chat->clearChat();
    EXPECT_EQ(conversation(), QList<Turn>{greeting()});
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_FALSE(chat->isWaitingForFirstChunk());
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    EXPECT_EQ(chat->inputText(), QString());

    send(QStringLiteral("Second"));
    EXPECT_TRUE(chat->isStreaming());
    ASSERT_TRUE(cloud.waitForRequests(2, realWait));
    clock.advance(200ms);
    EXPECT_TRUE(chat->isStreaming()) << "the old exchange's end must not end the new one";
    EXPECT_TRUE(chat->isWaitingForFirstChunk());
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Second"), answer("")}));
    ASSERT_TRUE(finishes());
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("Second"), answer("new")}));
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    // Only "Second" is sent: the cleared history does not carry over.
    EXPECT_EQ(sentMessages(cloud.request(1)),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Second"}}}));
    EXPECT_TRUE(cloud.waitForAbandoned(1, realWait)) << "the cleared exchange's connection is closed";
}

// hold() keeps the store's answers back. Both sends are made while the first token lookup is still
// pending, and after release() only the second send may reach the server.
TEST_F(SupportChatTest, AnExchangeClearedWhileItAwaitsTheTokenSendsNothing) {
    cloud.route("POST", route).answer(FakeAnswer::sse({piece("Answer"), "[DONE]"}));
    store->hold();
    // A separate auth and model are built after hold(), so their token lookups wait on the held
    // store.
    AuthService slowAuth{store, &defaults, cloud.url(QStringLiteral("/")), &clock};
    SupportChatViewModel slowChat(&slowAuth, &clock);
    slowChat.setInputText(QStringLiteral("Cleared"));
    slowChat.sendMessage();
    EXPECT_TRUE(slowChat.isWaitingForFirstChunk()) << "the flags are set before the token lookup";
    slowChat.clearChat();
    slowChat.setInputText(QStringLiteral("Again"));
    slowChat.sendMessage();

    store->release();
    ASSERT_TRUE(arrives([&]() { return !slowChat.isStreaming(); }));
    clock.advance(1s);
    // One request: the cleared send's pending lookup produced nothing.
    ASSERT_EQ(cloud.requestCount(), 1);
    EXPECT_EQ(sentMessages(cloud.request(0)),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Again"}}}));
    ASSERT_EQ(slowChat.messages().size(), 3);
    EXPECT_EQ(slowChat.messages().at(1).content, QStringLiteral("Again"));
    EXPECT_EQ(slowChat.messages().at(2).content, QStringLiteral("Answer"));
    EXPECT_EQ(slowChat.errorMessage(), std::nullopt);
}

// Failed exchanges leave their user turns and no assistant turns. The third request therefore
// carries all three user messages back to back.
TEST_F(SupportChatTest, TwoFailedSendsThenASuccessSendEveryUserMessage) {
    cloud.route("POST", route)
        .answers(
            {FakeAnswer::status(500), FakeAnswer::status(503), FakeAnswer::sse({piece("Fixed"), "[DONE]"})});

    for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        send(text);
        EXPECT_EQ(chat->errorMessage(), std::nullopt) << "a send clears the banner";
        ASSERT_TRUE(finishes());
    }

    ASSERT_EQ(cloud.requestCount(), 3);
    EXPECT_EQ(sentMessages(cloud.request(2)),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", "one"}},
                          QJsonObject{{"role", "user"}, {"content", "two"}},
                          QJsonObject{{"role", "user"}, {"content", "three"}}}));
    EXPECT_EQ(conversation(),
              (QList<Turn>{greeting(), user("one"), user("two"), user("three"), answer("Fixed")}));
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
}

// The user's copy of the greeting and an answer repeating it are both sent. This shows the
// greeting is left out by its place at the head of the conversation, not by matching its text.
TEST_F(SupportChatTest, LeavesOutTheGreetingOnlyWhileItHeadsTheConversation) {
    const QString hello = SupportChatViewModel::greeting().content;
    cloud.route("POST", route).answer(FakeAnswer::sse({piece(hello), "[DONE]"}));

    send(hello);
    ASSERT_TRUE(finishes());
    send(QStringLiteral("And?"));
    ASSERT_TRUE(finishes());

    // The user's copy of the greeting and the answer that repeats it are both sent.
    EXPECT_EQ(sentMessages(cloud.request(0)),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", hello}}}));
    EXPECT_EQ(sentMessages(cloud.request(1)),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", hello}},
                          QJsonObject{{"role", "assistant"}, {"content", hello}},
                          QJsonObject{{"role", "user"}, {"content", "And?"}}}));
}

TEST_F(SupportChatTest, NotSignedInShowsTheSignInBannerWithoutARequest) {
    // The store is emptied before this separate auth is built, so it starts signed out. The
    // fixture's model and auth are not used here.
    store->items.clear();
    AuthService signedOut{store, &defaults, cloud.url(QStringLiteral("/")), &clock};
    SupportChatViewModel signedOutChat(&signedOut, &clock);

    signedOutChat.setInputText(QStringLiteral("Hello"));
    signedOutChat.sendMessage();
    EXPECT_TRUE(signedOutChat.isStreaming());
    EXPECT_TRUE(signedOutChat.isWaitingForFirstChunk());
    // The flags rise at send and fall once the missing session is found, with no request made.
    ASSERT_TRUE(arrives([&]() { return !signedOutChat.isStreaming(); }));

    EXPECT_FALSE(signedOutChat.isWaitingForFirstChunk());
    EXPECT_EQ(signedOutChat.errorMessage(), SupportChatViewModel::signedOutMessage);
    // Two messages: the greeting and the user's "Hello", which is kept.
    ASSERT_EQ(signedOutChat.messages().size(), 2);
    EXPECT_EQ(signedOutChat.messages().last().content, QStringLiteral("Hello"));
    EXPECT_EQ(cloud.requestCount(), 0);
}

TEST_F(SupportChatTest, ASendWhileStreamingDoesNothingAndDestroyingTheModelStopsTheExchange) {
    cloud.route("POST", route)
        .answer(FakeAnswer::stream(200, {{0ms, dataLine("Hel")}, {10s, dataLine("lo")}}));
    send(QStringLiteral("First"));
    ASSERT_TRUE(arrives([&]() { return conversation().last() == answer("Hel"); }));

    send(QStringLiteral("Second"));
    // A send during a stream is refused: the input keeps its text and the conversation is
    // unchanged.
    EXPECT_EQ(chat->inputText(), QStringLiteral("Second")) << "refused: the input keeps its text";
    EXPECT_FALSE(chat->canSend());
    EXPECT_EQ(conversation(), (QList<Turn>{greeting(), user("First"), answer("Hel")}));

    // Destroying the model closes its connection. Advancing past the 10 s write then shows no new
    // request follows.
    chat.reset();
    EXPECT_TRUE(cloud.waitForAbandoned(1, realWait));
    clock.advance(11s);
    EXPECT_EQ(cloud.requestCount(), 1);
}
