/*
 * Drives HttpClient against FakeCloud, an in-process server whose routes give set answers and
 * record what they receive. Each request runs as a coroutine that files how it ended into a shared
 * Outcome, and the tests spin the event loop until that Outcome is marked done. Every HTTP status
 * is expected back as a response, while transport faults, refused URLs and time-outs throw
 * NetworkError and cancelling throws Cancelled. Time-out tests hand one VirtualClock to both the
 * fake and the client, so time moves only when a test advances it.
 */
#include "platform/net/HttpClient.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The outcome of a started request, filled in when it ends.
struct Outcome {
    // Set last by collect, after whichever of the three results below was filled, so a poll that
    // sees it true reads a finished outcome.
    bool done = false;
    std::optional<HttpResponse> response;
    std::optional<NetworkError> networkError;
    bool cancelled = false;
};

// Awaits the request and sorts its end into the Outcome: an answer of any status, a NetworkError
// or Cancelled. Any other exception leaves collect before done is set.
QCoro::Task<> collect(QCoro::Task<HttpResponse> task, std::shared_ptr<Outcome> into) {
    try {
        into->response = co_await std::move(task);
    } catch (const NetworkError& error) {
        into->networkError = error;
    } catch (const Cancelled&) {
        into->cancelled = true;
    }
    into->done = true;
}

// The task collect returns is not kept, and the coroutine keeps running through the event loop.
// Caller and coroutine both hold the shared Outcome, so a caller may poll it or drop it.
std::shared_ptr<Outcome> start(const HttpClient& client, HttpRequest request, CancelToken token = {}) {
    auto outcome = std::make_shared<Outcome>();
    collect(client.send(std::move(request), token), outcome);
    return outcome;
}

// Starts the request and spins the event loop for up to 5 s until it ends. gtest's fatal asserts
// work only in functions returning void, hence EXPECT: a time-out is recorded and the unfinished
// Outcome is still returned, so the caller's own asserts can stop the test.
std::shared_ptr<Outcome> sendAndWait(const HttpClient& client, HttpRequest request, CancelToken token = {}) {
    auto outcome = start(client, std::move(request), token);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }, 5000));
    return outcome;
}

// Every POST in these tests carries a JSON Content-Type, with an empty JSON object as body unless
// one is given.
HttpRequest post(const QUrl& url, QByteArray body = "{}") {
    HttpRequest request("POST", url, std::move(body));
    request.setHeader("Content-Type", "application/json");
    return request;
}

// True when every byte is zero, which is how the wipe tests recognise an overwritten body.
bool allZero(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

TEST(HttpClient, SendsTheRequestAndReturnsEveryStatusAsAnAnswer) {
    FakeCloud cloud;
    HttpClient client;
    HttpRequest request = post(cloud.url("/v1/chat/completions"), R"({"model":"gpt-4o-mini"})");
    request.setHeader("Authorization", "Bearer sk-test");
    request.setHeader("X-App-Version", "1.2.3");
    // The answer carries an extra X-Id header so the response's header lookup can be checked.
    cloud.route("POST", "/v1/chat/completions")
        .answer(FakeAnswer::json(200, {{"ok", true}}).withHeader("X-Id", "7"));

    auto outcome = sendAndWait(client, request);
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 200);
    EXPECT_TRUE(outcome->response->isSuccess());
    // Asked for in lower case although sent as X-Id, so the lookup must ignore case.
    EXPECT_EQ(outcome->response->header("x-id"), "7");
    EXPECT_EQ(outcome->response->body, R"({"ok":true})");
    // The first request the fake recorded, with method, headers and body as they arrived.
    const RecordedRequest& seen = cloud.request(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(seen.header("X-App-Version"), "1.2.3");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, R"({"model":"gpt-4o-mini"})");

    // Error statuses are answers with their bodies, never transport failures; 426 included.
    for (int status : {201, 204, 400, 401, 403, 404, 405, 409, 426, 429, 500, 501, 503}) {
        // 204 is answered with an empty body, as No Content carries none. Every other status gets
        // a body naming it, so each answer's body can be matched to its status.
        const QByteArray body = status == 204 ? QByteArray() : "body " + QByteArray::number(status);
        cloud.route("POST", "/status").answer(FakeAnswer::status(status, body));
        auto answered = sendAndWait(client, post(cloud.url("/status")));
        // On failure the message shows the status and, if a NetworkError came instead, its text.
        ASSERT_TRUE(answered->response)
            << status << " " << (answered->networkError ? answered->networkError->what() : "");
        EXPECT_EQ(answered->response->statusCode, status);
        EXPECT_EQ(answered->response->body, body);
        // Expected true for the 2xx statuses here (200, 201, 204) and false from 400 up. No 3xx is
        // in the list.
        EXPECT_EQ(answered->response->isSuccess(), status < 300);
    }
}

TEST(HttpClient, TransportFailuresAreNetworkErrors) {
    // Takes the port of a fake that is destroyed at the end of this block, so a connection to it
    // is expected to fail outright rather than be lost mid-answer.
    quint16 closedPort = 0;
    {
        FakeCloud gone;
        closedPort = gone.port();
    }
    FakeCloud cloud;
    // A body cut off part-way counts as a lost connection whether the status was 200 or 500.
    cloud.route("GET", "/cut200").answer(FakeAnswer::cutMidBody(200, QByteArray(5000, 'a'), 100));
    cloud.route("GET", "/cut500").answer(FakeAnswer::cutMidBody(500, QByteArray(5000, 'a'), 100));
    cloud.route("GET", "/close").answer(FakeAnswer::closeWithoutAnswer());
    // A stream that sends one event and is then cut must also end as lost, not as a short success.
    cloud.route("GET", "/streamcut").answer(FakeAnswer::stream(200, {{0ms, "data: x\n\n"}}).thenCut());

    struct Case {
        QUrl url;
        NetworkError::Kind kind;
    };
    // Plain HTTP to a non-loopback host and a non-HTTP scheme are expected as RefusedUrl, a kind
    // of its own apart from failed or lost connections.
    const Case cases[] = {
        {QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), NetworkError::Kind::ConnectionFailed},
        {cloud.url("/cut200"), NetworkError::Kind::ConnectionLost},
        {cloud.url("/cut500"), NetworkError::Kind::ConnectionLost},
        {cloud.url("/close"), NetworkError::Kind::ConnectionLost},
        {cloud.url("/streamcut"), NetworkError::Kind::ConnectionLost},
        {QUrl("http://example.com/api/chat"), NetworkError::Kind::RefusedUrl},
        {QUrl("ftp://127.0.0.1/file"), NetworkError::Kind::RefusedUrl},
    };
    // One client serves every case, so one failure must not spoil the sends after it.
    HttpClient client;
    for (const Case& c : cases) {
        auto outcome = sendAndWait(client, HttpRequest("GET", c.url));
        ASSERT_TRUE(outcome->networkError) << c.url.toString().toStdString();
        EXPECT_EQ(outcome->networkError->kind(), c.kind) << c.url.toString().toStdString();
        // Every kind must carry a non-empty description.
        EXPECT_FALSE(outcome->networkError->description().isEmpty());
    }
    // The refused URL's path must never reach the fake.
    EXPECT_EQ(cloud.requestsTo("GET", "/api/chat").size(), 0);
}

TEST(HttpClient, PermitsHttpsAndLoopbackHttpOnly) {
    struct Case {
        const char* url;
        bool permitted;
    };
    // HTTPS is permitted to any host, plain HTTP only to loopback: any 127.x.y.z address,
    // localhost and ::1. A private address, a host that merely begins with localhost, other
    // schemes, an empty URL and HTTPS without a host are all refused.
    const Case cases[] = {
        {"https://api.openai.com/v1/chat/completions", true},
        {"https://backend.example/api/chat", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.2.3.4/", true},
        {"http://localhost:3000/api", true},
        {"http://[::1]:9/", true},
        {"http://api.openai.com/v1", false},
        {"http://10.0.0.1/", false},
        {"http://localhost.evil.example/", false},
        {"ws://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"https:///nohost", false},
    };
    // isPermittedUrl is static, so it is checked without a client or any network.
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::isPermittedUrl(QUrl(QString::fromLatin1(c.url))), c.permitted) << c.url;
}

TEST(HttpClient, IdleTimeOutRunsOnTheClockAndStreamingKeepsItAlive) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    // Client and fake share the clock, so both the idle time-out and the trickle's delays move
    // only on advance.
    HttpClient client(&clock);
    cloud.route("POST", "/hang").answer(FakeAnswer::silence());
    // Three one-letter pieces 8 s apart: each gap is under the 10 s time-out, but they take 24 s
    // in all.
    cloud.route("POST", "/trickle")
        .answer(FakeAnswer::stream(200, {{8s, "a"}, {8s, "b"}, {8s, "c"}}, "text/plain"));

    HttpRequest hang = post(cloud.url("/hang"));
    hang.timeout = 10s;
    auto hung = start(client, hang);
    // Waiting until the fake holds the request makes every advance count against a request already
    // in flight.
    ASSERT_TRUE(cloud.waitForRequests(1));
    // 9 s of the 10 s pass with no data, so the request must still be open; the next second runs
    // the time-out out.
    clock.advance(9s);
    EXPECT_FALSE(hung->done);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return hung->done; }));
    ASSERT_TRUE(hung->networkError);
    EXPECT_EQ(hung->networkError->kind(), NetworkError::Kind::TimedOut);
    // The exact wording of the description is part of what is checked.
    EXPECT_EQ(hung->networkError->description(), "The request timed out.");
    ASSERT_TRUE(cloud.waitForAbandoned(1)); // the connection was closed, not left hanging

    // Data arriving within the time-out keeps a long answer going.
    HttpRequest trickle = post(cloud.url("/trickle"));
    // The time-out counts from the last data, not from the start. 8 + 8 + 8 = 24 s pass in all,
    // yet each piece restarts the 10 s.
    trickle.timeout = 10s;
    auto trickled = start(client, trickle);
    // Two, since the fake also counts the hung request.
    ASSERT_TRUE(cloud.waitForRequests(2));
    for (int piece = 0; piece < 3; ++piece) {
        clock.advance(8s);
        // A short real wait lets the piece just released be delivered and reset the client's idle
        // timer before the next advance.
        QTest::qWait(20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return trickled->done; }));
    ASSERT_TRUE(trickled->response);
    EXPECT_EQ(trickled->response->body, "abc");
}

TEST(HttpClient, CancellingAbortsTheTransferAtOnce) {
    FakeCloud cloud;
    cloud.route("POST", "/slow").answer(FakeAnswer::silence());
    HttpClient client;

    CancelSource source;
    auto outcome = start(client, post(cloud.url("/slow")), source.token());
    // Cancels only once the fake holds the request, so this aborts a live transfer.
    ASSERT_TRUE(cloud.waitForRequests(1));
    source.cancel();
    EXPECT_TRUE(outcome->done); // no event loop turn needed
    EXPECT_TRUE(outcome->cancelled);
    // The fake must see the connection dropped.
    ASSERT_TRUE(cloud.waitForAbandoned(1));

    // Cancelled before it starts: nothing is sent.
    CancelSource early;
    early.cancel();
    // A token already cancelled ends with Cancelled.
    auto never = sendAndWait(client, post(cloud.url("/slow")), early.token());
    EXPECT_TRUE(never->cancelled);
    // Gives any stray request time to arrive. The count must stay at the single request from the
    // first case.
    QTest::qWait(50);
    EXPECT_EQ(cloud.requestCount(), 1);
}

TEST(HttpClient, RedirectsStayWithinTheOrigin) {
    FakeCloud cloud;
    // A second fake listens on another port, so it is another origin.
    FakeCloud elsewhere;
    elsewhere.route("POST", "/steal").answer(FakeAnswer::status(200, "stolen"));
    // A 307 to the other fake, given as an absolute URL.
    cloud.route("POST", "/away").answer(FakeAnswer::redirect(307, elsewhere.url("/steal").toEncoded()));
    // A relative 307 that stays on the same origin.
    cloud.route("POST", "/moved").answer(FakeAnswer::redirect(307, "/here"));
    cloud.route("POST", "/here").answer(FakeAnswer::status(200, "here"));
    HttpClient client;

    HttpRequest away = post(cloud.url("/away"));
    away.setHeader("Authorization", "Bearer secret");
    auto refused = sendAndWait(client, away);
    // A redirect that leaves the origin is not followed. The 307 itself comes back as the answer.
    ASSERT_TRUE(refused->response);
    EXPECT_EQ(refused->response->statusCode, 307);
    QTest::qWait(50);
    // Nothing, credentials included, may reach the other origin.
    EXPECT_EQ(elsewhere.requestCount(), 0);

    HttpRequest moved = post(cloud.url("/moved"), "payload");
    moved.setHeader("Authorization", "Bearer secret");
    auto followed = sendAndWait(client, moved);
    ASSERT_TRUE(followed->response);
    EXPECT_EQ(followed->response->statusCode, 200);
    EXPECT_EQ(followed->response->body, "here");
    ASSERT_EQ(cloud.requestsTo("POST", "/here").size(), 1);
    // A 307 within the origin is followed with the same method, body and Authorization header.
    EXPECT_EQ(cloud.requestsTo("POST", "/here").at(0).body, "payload");
    EXPECT_EQ(cloud.requestsTo("POST", "/here").at(0).header("Authorization"), "Bearer secret");
}

TEST(HttpClient, WipesTheSharedBodyHoweverTheRequestEnds) {
    FakeCloud cloud;
    cloud.route("POST", "/upload").answer(FakeAnswer::status(200, "ok"));
    cloud.route("POST", "/fails").answer(FakeAnswer::status(500, "no"));
    cloud.route("POST", "/hangs").answer(FakeAnswer::silence());
    HttpClient client;
    // 64 KiB of one known byte, kept untouched to compare against.
    const QByteArray original(64 * 1024, 'R');

    struct Case {
        const char* path;
        bool cancel;
    };
    // Success, an error status and a cancel mid-transfer: each must leave the body wiped.
    for (const Case& c : {Case{"/upload", false}, Case{"/fails", false}, Case{"/hangs", true}}) {
        QByteArray body = original;
        body.detach(); // the caller's own buffer, as a freshly built multipart body would be
        // post copies body into the request, and that copy shares body's data. A wipe that
        // overwrites the data in place therefore shows in body, while original, detached from it,
        // keeps its bytes.
        HttpRequest request = post(cloud.url(QString::fromLatin1(c.path)), body);
        request.wipeBody = true;
        CancelSource source;
        // Counted first, so the cancel case waits for its own request and not one left from an
        // earlier case.
        const qsizetype before = cloud.requestCount();
        auto outcome = start(client, std::move(request), source.token());
        if (c.cancel) {
            ASSERT_TRUE(cloud.waitForRequests(before + 1));
            source.cancel();
        }
        ASSERT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }));
        // Wiping keeps the length and zeroes the bytes.
        EXPECT_EQ(body.size(), original.size()) << c.path;
        EXPECT_TRUE(allZero(body)) << c.path;
        // The fake still received the full original, so the wipe came only after the body was
        // sent.
        EXPECT_EQ(cloud.lastRequest().body, original) << c.path;
    }

    // A refused URL wipes too; without the flag nothing is touched.
    QByteArray refusedBody = original;
    refusedBody.detach();
    HttpRequest refused = post(QUrl("http://example.com/api/transcribe"), refusedBody);
    refused.wipeBody = true;
    sendAndWait(client, refused);
    EXPECT_TRUE(allZero(refusedBody));

    QByteArray kept = original;
    sendAndWait(client, post(cloud.url("/upload"), kept));
    EXPECT_EQ(kept, original);
}

TEST(HttpClient, SharesOneManagerPerThread) {
    QNetworkAccessManager* main = HttpClient::sharedManager();
    // A second call on the same thread gives the same manager.
    EXPECT_EQ(HttpClient::sharedManager(), main);

    // QPointer turns null once the manager it watches is deleted.
    QPointer<QNetworkAccessManager> worker;
    QThread thread;
    // With no context object the lambda is connected directly, and started is emitted on the new
    // thread, so these calls run there.
    QObject::connect(&thread, &QThread::started, [&]() {
        worker = HttpClient::sharedManager();
        EXPECT_EQ(HttpClient::sharedManager(), worker.data());
        // Ends the thread's event loop so that wait below can return.
        thread.quit();
    });
    thread.start();
    ASSERT_TRUE(thread.wait(5000));
    // Each thread has its own manager.
    EXPECT_NE(worker.data(), main);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return worker.isNull(); })); // deleted with its thread
}

namespace {

// Every connection the process opens sends at once, so a request body never waits for the
// server to acknowledge its head. Checked on a plain Qt socket: it connects through the same
// call as the HTTP client's.
TEST(HttpClientLowDelay, OutgoingConnectionsSendWithoutWaitingForAcknowledgements) {
    FakeCloud cloud;
    // Called before the socket connects, so any process-wide set-up that creating the manager
    // performs is already in place.
    HttpClient::sharedManager();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, cloud.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // LowDelayOption is Qt's switch for TCP_NODELAY.
    EXPECT_EQ(socket.socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);

    // And a large upload still arrives whole.
    cloud.route("POST", "/upload").answer(FakeAnswer::json(200, {{"ok", true}}));
    HttpClient client;
    const QByteArray body(60 * 1024, 'x');
    auto answered = sendAndWait(client, post(cloud.url("/upload"), body));
    ASSERT_TRUE(answered->response);
    EXPECT_EQ(answered->response->statusCode, 200);
    EXPECT_EQ(cloud.lastRequest().body, body);
}

} // namespace
