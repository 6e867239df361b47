/*
 * Runs OpenAIChatClient against the fixture's fake server (m_cloud) and virtual clock (m_clock).
 * The tests check the exact request it sends, where proxy mode sends it, how each failure becomes
 * a TextProcessingError, how replies and usage are read, and what happens without a credential, on
 * cancel and on a hung server. Each test starts a complete() call and lets the fake answer. It
 * then inspects the recorded request, the audit entries and the [PERF] log lines the fixture
 * collects. start() gives an outcome that fills in later, while finish() gives the finished one.
 */
#include "ChatFixture.h"

#include "base/Sleep.h"

#include <QJsonDocument>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The system text mixes typographic punctuation with ASCII. Parts of both texts are searched for
// in the logs later, to show neither is written there.
const QString systemText = QStringLiteral("You clean text. — keep “quotes” → arrows");
const QString userText = QStringLiteral("<dictation>\nmy secret plan for tuesday\n</dictation>");

// Adds nothing to ChatFixture and only names the suite.
class OpenAIChatClientTest : public ChatFixture {};

} // namespace

TEST_F(OpenAIChatClientTest, DirectRequestCarriesExactMembersHeadersAuditAndTiming) {
    // The answer is held back for 250ms of virtual time, so the latency the client measures is
    // exactly that. This lets the perf line and the latencyMs audit value below be compared
    // literally. The usage pair {12, 3} becomes the in and out token counts.
    m_cloud.route("POST", "/v1/chat/completions")
        .answer(reply(QStringLiteral("Cleaned."), {{12, 3}}).after(250ms));
    // false selects the direct endpoint with the fixture's API key rather than the backend proxy.
    auto client = makeClient(false);

    auto outcome = start(client->complete(systemText, userText, 4096, 0.0));
    // Waiting until the request has arrived before advancing the clock counts the 250ms delay from
    // the request itself.
    ASSERT_TRUE(m_cloud.waitForRequests(1));
    m_clock.advance(250ms);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }, 5000));
    ASSERT_EQ(outcome->text, QStringLiteral("Cleaned."));

    const RecordedRequest& seen = m_cloud.request(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/chat/completions");
    EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test-key");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("Cache-Control"), "no-store");
    // Only proxy requests carry the app version header, as the next test shows.
    EXPECT_FALSE(seen.hasHeader("X-App-Version"));
    const QJsonObject body = seen.json();
    // QJsonObject keeps its keys sorted. Comparing the whole key list therefore checks the member
    // set and also rules out any extra member.
    EXPECT_EQ(body.keys(), QStringList({"max_tokens", "messages", "model", "store", "temperature"}));
    EXPECT_EQ(body.value("model"), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(body.value("max_tokens"), 4096);
    EXPECT_EQ(body.value("temperature"), 0.0);
    // store is sent as false next to the no-store header, asking the service not to keep the
    // exchange.
    EXPECT_EQ(body.value("store"), false);
    EXPECT_EQ(body.value("messages"), (QJsonArray{QJsonObject{{"role", "system"}, {"content", systemText}},
                                                  QJsonObject{{"role", "user"}, {"content", userText}}}));

    // Exactly one perf line, built from the 250ms virtual delay and the usage pair from the reply.
    EXPECT_EQ(perfLines(), QStringList{QStringLiteral("[PERF] AI cleanup: 250ms (in: 12, out: 3)")});
    const auto entries = auditEntries();
    // One entry is written before sending and one after a usable reply. The failure test below
    // shows the second is missing whenever the call fails.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].eventType, QStringLiteral("aiProcessingRequested"));
    EXPECT_EQ(entries[0].actor, QStringLiteral("system"));
    EXPECT_EQ(entries[0].resource, QStringLiteral("aiProcessing"));
    EXPECT_EQ(entries[0].outcome, QStringLiteral("success"));
    EXPECT_EQ(entries[0].metadata, (AuditMetadata{{"engine", "gpt-4o-mini"}}));
    EXPECT_EQ(entries[1].eventType, QStringLiteral("aiProcessingReceived"));
    EXPECT_EQ(entries[1].metadata,
              (AuditMetadata{{"inputTokens", "12"}, {"outputTokens", "3"}, {"latencyMs", "250"}}));

    // Neither what was said nor the key reaches a log.
    const QByteArray logged = auditText() + m_lines.join('\n').toUtf8();
    // The key, a phrase of the dictation and the start of the system prompt are each searched for
    // in the audit text and the captured log lines together.
    for (const char* secret : {"sk-test-key", "secret plan", "You clean text"})
        EXPECT_FALSE(logged.contains(secret)) << secret;
}

TEST_F(OpenAIChatClientTest, ProxyRequestGoesToTheBackendWithTheAppVersion) {
    // In proxy mode the path is the backend base plus api/chat, and the credential is the session
    // token rather than an API key.
    m_cloud.route("POST", "/backend/api/chat").answer(reply(QStringLiteral("Proxied.")));
    auto client = makeClient(true, QStringLiteral("session-token"));
    // The endpoint is fixed before any request is made.
    EXPECT_EQ(client->endpoint(), m_cloud.url(QStringLiteral("/backend/api/chat")));

    EXPECT_EQ(finish(client->complete(systemText, userText, 4096, 0.3)).text, QStringLiteral("Proxied."));
    const RecordedRequest& seen = m_cloud.request(0);
    EXPECT_EQ(seen.header("Authorization"), "Bearer session-token");
    // The backend gets the app version header, which direct requests never carry.
    EXPECT_EQ(seen.header("X-App-Version"), "2.5.1");
    EXPECT_EQ(seen.header("Cache-Control"), "no-store");
    EXPECT_EQ(seen.json().value("temperature"), 0.3);

    // A base without a trailing slash gets one before "api/chat".
    auto options = this->options();
    options.backendBaseURL = m_cloud.url(QStringLiteral("/backend"));
    // A client built directly from a token provider coroutine shows that the endpoint comes from
    // the options alone. Nothing is sent here, so the token is never asked for.
    OpenAIChatClient plainBase([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); },
                               true, options);
    EXPECT_EQ(plainBase.endpoint(), m_cloud.url(QStringLiteral("/backend/api/chat")));
}

TEST_F(OpenAIChatClientTest, EveryFailureHasItsErrorAndNoReceivedEntry) {
    using Kind = TextProcessingError::Kind;
    // A well-formed reply body, reused to build the list case and the truncated case so that only
    // the named defect differs.
    const QByteArray chat = R"({"choices":[{"message":{"content":"fine"}}]})";
    // Each case pairs a fake answer with the expected error kind and message. A JSON error.message
    // is shown as is. A body that is not UTF-8, an HTML page or other JSON falls back to the
    // standard reason phrase for the status.
    const struct Case {
        const char* what;
        FakeAnswer answer;
        Kind kind;
        const char* message; // exact, or the prefix for network errors
    } cases[] = {
        {"upgrade required", FakeAnswer::status(426, "Upgrade"), Kind::upgradeRequired,
         "Please update Quorvel to the latest version."},
        {"server error", FakeAnswer::status(500, "boom"), Kind::apiError, "API error (500): boom"},
        {"error body not UTF-8", FakeAnswer::status(500, "\xff\xfe\xc3"), Kind::apiError,
         "API error (500): Internal Server Error"},
        {"error body with JSON", FakeAnswer::rawJson(401, R"({"error":{"message":"Incorrect API key"}})"),
         Kind::apiError, "API error (401): Incorrect API key"},
        {"error page", FakeAnswer::status(503, "<!DOCTYPE html><html><h1>Down</h1></html>"), Kind::apiError,
         "API error (503): Service Unavailable"},
        {"other JSON", FakeAnswer::rawJson(429, R"({"detail":{"code":7}})"), Kind::apiError,
         "API error (429): Too Many Requests"},
        {"redirect to another origin is not followed",
         FakeAnswer::redirect(
             307, m_cloud.url("/elsewhere").toString().replace("127.0.0.1", "localhost").toUtf8()),
         Kind::apiError, "API error (307): Temporary Redirect"},
        {"not JSON", FakeAnswer::rawJson(200, "Hello, I am not JSON"), Kind::networkError, "Network error: "},
        {"top level is a list", FakeAnswer::rawJson(200, "[" + chat + "]"), Kind::invalidResponse,
         "Invalid response from API."},
        {"no choices", FakeAnswer::rawJson(200, R"({"choices":[]})"), Kind::invalidResponse,
         "Invalid response from API."},
        {"a choice that is not an object",
         FakeAnswer::rawJson(200, R"({"choices":[{"message":{"content":"a"}},3]})"), Kind::invalidResponse,
         "Invalid response from API."},
        {"no message", FakeAnswer::rawJson(200, R"({"choices":[{"text":"a"}]})"), Kind::invalidResponse,
         "Invalid response from API."},
        {"content not a string", FakeAnswer::rawJson(200, R"({"choices":[{"message":{"content":null}}]})"),
         Kind::invalidResponse, "Invalid response from API."},
        {"empty content", reply(QString()), Kind::emptyResponse, "API returned an empty response."},
        {"connection closed", FakeAnswer::closeWithoutAnswer(), Kind::networkError, "Network error: "},
        {"cut mid-body", FakeAnswer::cutMidBody(200, chat, 10), Kind::networkError, "Network error: "},
    };
    // One client serves every case, so each case also shows that the previous failure left it
    // usable.
    auto client = makeClient(false);
    for (const Case& c : cases) {
        // Each iteration routes the same path to the next case's answer.
        m_cloud.route("POST", "/v1/chat/completions").answer(c.answer);
        const ChatOutcome outcome = finish(client->complete(systemText, userText, 4096, 0.0));
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_EQ(outcome.error->kind(), c.kind) << c.what;
        // Network errors append the transport's own text after the prefix, so only they are
        // compared by prefix. Every other kind is compared whole on the next line.
        EXPECT_TRUE(outcome.error->message().startsWith(QString::fromUtf8(c.message)))
            << c.what << ": " << outcome.error->what();
        if (c.kind != Kind::networkError) {
            EXPECT_EQ(outcome.error->message(), QString::fromUtf8(c.message)) << c.what;
        }
    }
    EXPECT_TRUE(m_cloud.requestsTo("POST", "/elsewhere").isEmpty());
    EXPECT_TRUE(m_cloud.requestsTo("GET", "/elsewhere").isEmpty());

    const auto entries = auditEntries();
    // There is one requested entry per case and no received entry, since no case gives a usable
    // reply.
    EXPECT_EQ(entries.size(), qsizetype(std::size(cases)));
    for (const AuditLogEntry& entry : entries)
        EXPECT_EQ(entry.eventType, QStringLiteral("aiProcessingRequested"));
    // No failure here produces a perf line.
    EXPECT_TRUE(perfLines().isEmpty());
    // An error body may be shown to the user, never kept in the audit log.
    EXPECT_FALSE(auditText().contains("Incorrect API key"));
}

// Content is returned exactly, including a lone blank and a trailing newline, and only the first
// choice counts. Usage that is not an object, or counts that are not whole numbers (1.5, "7"), are
// read as zero, while 2.0 counts as 2.
TEST_F(OpenAIChatClientTest, RepliesAreReturnedUntrimmedAndOddUsageCountsAsZero) {
    const struct {
        QByteArray body;
        QString text;
        const char* perf;
    } cases[] = {
        {R"({"choices":[{"message":{"content":" "}}]})", " ", "(in: 0, out: 0)"},
        {R"({"choices":[{"message":{"content":"a"}}],"usage":"lots"})", "a", "(in: 0, out: 0)"},
        {R"({"choices":[{"message":{"content":"b"}}],"usage":{"prompt_tokens":1.5,"completion_tokens":"7"}})",
         "b", "(in: 0, out: 0)"},
        {R"({"choices":[{"message":{"content":"c\n"}},{"message":{"content":"other"}}],"usage":{"prompt_tokens":40,"completion_tokens":2.0}})",
         "c\n", "(in: 40, out: 2)"},
    };
    auto client = makeClient(false);
    for (const auto& c : cases) {
        // Cleared for each case so that perfLines() holds only this call's line.
        m_lines.clear();
        m_cloud.route("POST", "/v1/chat/completions").answer(FakeAnswer::rawJson(200, c.body));
        EXPECT_EQ(finish(client->complete(systemText, userText, 100, 0.0)).text, c.text)
            << c.body.constData();
        ASSERT_EQ(perfLines().size(), 1);
        // The start of the perf line holds the measured latency, so only the token tail is
        // compared.
        EXPECT_TRUE(perfLines().first().endsWith(QString::fromLatin1(c.perf)))
            << perfLines().first().toStdString();
    }
}

// A missing credential and an empty one are both refused with apiKeyMissing before any request.
TEST_F(OpenAIChatClientTest, WithoutCredentialNothingIsSentOrAudited) {
    for (const std::optional<QString>& credential :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        const ChatOutcome outcome =
            finish(makeClient(false, credential)->complete(systemText, userText, 4096, 0.0));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), TextProcessingError::Kind::apiKeyMissing);
        EXPECT_STREQ(outcome.error->what(), "API key is not configured.");
    }
    // A temperature JSON can't carry fails before anything is sent, too.
    auto client = makeClient(false);
    bool refused = false;
    // complete() raises std::invalid_argument for a NaN temperature, which JSON has no number for.
    // The coroutine catches it and sets the flag that the wait below polls.
    [](QCoro::Task<QString> task, bool& refused) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::invalid_argument&) {
            refused = true;
        }
    }(client->complete(systemText, userText, 4096, std::nan("")), refused);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return refused; }, 5000));

    // Across all three refused calls the server saw nothing and nothing was audited or timed.
    EXPECT_EQ(m_cloud.requestCount(), 0);
    EXPECT_TRUE(auditEntries().isEmpty());
    EXPECT_TRUE(perfLines().isEmpty());
}

TEST_F(OpenAIChatClientTest, CancellingAbortsTheRequestAtOnce) {
    // silence() never answers, so only the cancel can end this call.
    m_cloud.route("POST", "/v1/chat/completions").answer(FakeAnswer::silence());
    auto client = makeClient(false);
    CancelSource source;
    auto outcome = start(client->complete(systemText, userText, 4096, 0.0, source.token()));
    ASSERT_TRUE(m_cloud.waitForRequests(1));
    EXPECT_FALSE(outcome->done);

    source.cancel();
    VirtualClock::settle();
    EXPECT_TRUE(outcome->done); // without waiting for the server or any time-out
    EXPECT_TRUE(outcome->cancelled);
    // The server sees the connection dropped, so the request was aborted rather than left running.
    EXPECT_TRUE(m_cloud.waitForAbandoned(1));

    const auto entries = auditEntries();
    // Only the requested entry is written: a cancelled call writes no received entry and no perf
    // line.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].eventType, QStringLiteral("aiProcessingRequested"));
    EXPECT_TRUE(perfLines().isEmpty());
}

TEST_F(OpenAIChatClientTest, AHungServerTimesOutAfterThirtySeconds) {
    // The default is checked so that the 29s and 1s steps below fall on either side of it.
    EXPECT_EQ(OpenAIChatClient::Options::defaults().requestTimeout, 30s);
    m_cloud.route("POST", "/v1/chat/completions").answer(FakeAnswer::silence());
    auto client = makeClient(false);
    auto outcome = start(client->complete(systemText, userText, 4096, 0.0));
    ASSERT_TRUE(m_cloud.waitForRequests(1));

    // At 29s of virtual time the call is still open. The final second reaches the 30s limit and
    // ends it with a network error.
    m_clock.advance(29s);
    EXPECT_FALSE(outcome->done);
    m_clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }, 5000));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->kind(), TextProcessingError::Kind::networkError);
    // The time-out, like the other failures, leaves only the requested entry.
    EXPECT_EQ(auditEntries().size(), 1);
}

TEST_F(OpenAIChatClientTest, CancellingDoesNotWaitForASlowTokenRenewal) {
    m_cloud.route("POST", "/backend/api/chat").answer(reply(QStringLiteral("late")));
    VirtualClock* clock = &m_clock;
    // The token provider sleeps 60s of virtual time before giving a token, so the proxy request
    // cannot be built until then.
    OpenAIChatClient client(
        [clock]() -> QCoro::Task<std::optional<QString>> {
            co_await sleepFor(clock, 60s);
            co_return QStringLiteral("renewed-token");
        },
        true, options());

    CancelSource source;
    auto outcome = start(client.complete(systemText, userText, 4096, 0.0, source.token()));
    // After 5s the renewal is still pending, and the cancel at this point must end the call
    // without it.
    m_clock.advance(5s);
    EXPECT_FALSE(outcome->done);
    source.cancel();
    VirtualClock::settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->cancelled);

    // The renewal finishes later; the abandoned request is never sent.
    m_clock.advance(55s);
    // After the renewal completes at 60s, a short real wait lets any late continuation run. None
    // of them sends a request or writes an audit entry.
    QTest::qWait(50);
    EXPECT_EQ(m_cloud.requestCount(), 0);
    EXPECT_TRUE(auditEntries().isEmpty());
}
