/*
 * Checks FakeCloud over real HTTP, using QNetworkAccessManager and a raw QTcpSocket as clients.
 * The tests cover routing and request recording, answer sequences and handlers, chunked bodies
 * with several requests per connection, delays on a VirtualClock, broken-server failures, and
 * server-sent event streams. Each reply is owned by a unique_ptr and awaited with QTest::qWaitFor,
 * which runs the event loop so the in-process server and the client both make progress.
 */
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Reply = std::unique_ptr<QNetworkReply>;

QNetworkRequest requestTo(const QUrl& url) {
    QNetworkRequest request(url);
    // With manual redirects, a 3xx answer reaches the test as it was sent instead of being
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Returns false on timeout, so an ASSERT on it stops the test before it reads an unfinished reply.
bool finish(const Reply& reply, int timeoutMs = 5000) {
    return QTest::qWaitFor([&]() { return reply->isFinished(); }, timeoutMs);
}

// Gives 0 when the reply carries no status, because toInt() of an invalid QVariant is 0.
int statusOf(const Reply& reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

TEST(FakeCloudHttp, AnswersRoutesAndRecordsEachRequest) {
    FakeCloud cloud;
    cloud.route("POST", "/v1/chat/completions")
        .answer(FakeAnswer::json(200, {{"id", "x"}}).withHeader("X-Request-Id", "r1"));
    QNetworkAccessManager manager;

    // The query string is part of the recorded target, but the route still matches because routing
    // uses only the path, as the path() and query() checks below confirm.
    QNetworkRequest request = requestTo(cloud.url("/v1/chat/completions?trace=1"));
    request.setRawHeader("Authorization", "Bearer secret");
    request.setRawHeader("Content-Type", "application/json");
    Reply reply(manager.post(request, QByteArray(R"({"model":"m"})")));
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_EQ(reply->rawHeader("X-Request-Id"), "r1");
    // The Content-Type comes from FakeAnswer::json; the test itself only added X-Request-Id.
    EXPECT_EQ(reply->rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(reply->readAll(), R"({"id":"x"})");

    ASSERT_EQ(cloud.requestCount(), 1);
    const RecordedRequest& seen = cloud.request(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/chat/completions?trace=1");
    EXPECT_EQ(seen.path(), "/v1/chat/completions");
    EXPECT_EQ(seen.query(), "trace=1");
    // Header lookup ignores case: the header was sent as "Authorization" and is read back as
    // "authorization".
    EXPECT_EQ(seen.header("authorization"), "Bearer secret");
    EXPECT_TRUE(seen.hasHeader("Content-Type"));
    EXPECT_FALSE(seen.hasHeader("X-App-Version"));
    EXPECT_EQ(seen.body, R"({"model":"m"})");
    EXPECT_EQ(seen.json().value("model").toString(), "m");
    EXPECT_FALSE(seen.abandoned);

    // An unknown route is a 404 and is recorded as well; the method is part of the route.
    Reply unknown(manager.get(requestTo(cloud.url("/v1/chat/completions"))));
    ASSERT_TRUE(finish(unknown));
    EXPECT_EQ(statusOf(unknown), 404);
    // Each count is 1: the GET produced the 404, and the POST record is the first request from
    // earlier in this test.
    EXPECT_EQ(cloud.requestsTo("GET", "/v1/chat/completions").size(), 1);
    EXPECT_EQ(cloud.requestsTo("POST", "/v1/chat/completions").size(), 1);
}

TEST(FakeCloudHttp, SequencesRepeatTheirLastAnswerAndHandlersSeeTheRequest) {
    FakeCloud cloud;
    auto& refresh = cloud.route("POST", "/auth/refresh");
    // Calls take the answers in order and then repeat the last one, so four calls give 500, 401,
    // 200, 200, and hits() counts all four.
    refresh.answers(
        {FakeAnswer::status(500, "down"), FakeAnswer::status(401, "no"), FakeAnswer::status(200, "ok")});
    // The handler builds its answer from the request: the X-Tag value "t", then ':', then the body
    // "body", gives "t:body".
    cloud.route("PUT", "/echo").handle([](const RecordedRequest& r) {
        return FakeAnswer::status(201, r.header("X-Tag") + ':' + r.body);
    });
    QNetworkAccessManager manager;

    QList<int> statuses;
    for (int call = 0; call < 4; ++call) {
        Reply reply(manager.post(requestTo(cloud.url("/auth/refresh")), QByteArray("{}")));
        ASSERT_TRUE(finish(reply));
        statuses.append(statusOf(reply));
    }
    EXPECT_EQ(statuses, (QList<int>{500, 401, 200, 200}));
    EXPECT_EQ(refresh.hits(), 4);

    QNetworkRequest put = requestTo(cloud.url("/echo"));
    put.setRawHeader("X-Tag", "t");
    Reply echoed(manager.put(put, QByteArray("body")));
    ASSERT_TRUE(finish(echoed));
    EXPECT_EQ(statusOf(echoed), 201);
    EXPECT_EQ(echoed->readAll(), "t:body");
}

TEST(FakeCloudHttp, ReadsChunkedBodiesAndSeveralRequestsPerConnection) {
    FakeCloud cloud;
    cloud.route("POST", "/upload").handle([](const RecordedRequest& r) {
        return FakeAnswer::status(200, r.body);
    });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, cloud.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The chunk sizes are in hex: 4 gives "Wiki" and 6 gives "pedia " (the ";ext=1" chunk
    // extension is skipped), so the body so far is 10 bytes. No terminating zero chunk has been
    // sent yet.
    socket.write("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "4\r\nWiki\r\n6;ext=1\r\npedia \r\n");
    // Waits until the bytes have left the socket, then gives the server 20 ms to read them before
    // checking that nothing was recorded.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return socket.bytesToWrite() == 0; }));
    QTest::qWait(20);
    EXPECT_EQ(cloud.requestCount(), 0); // not recorded before its last chunk
    // The zero chunk ends the first body, and the trailer plus the blank line end that message. A
    // second request follows on the same connection, framed by Content-Length 3.
    socket.write("0\r\nX-Trailer: 1\r\n\r\n"
                 "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(cloud.waitForRequests(2));
    EXPECT_EQ(cloud.request(0).body, "Wikipedia ");
    EXPECT_EQ(cloud.request(1).body, "abc");

    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        received += socket.readAll();
        // Both responses arrive on one socket, and the second one ends with its body "abc".
        return received.count("HTTP/1.1 200 OK") == 2 && received.endsWith("abc");
    }));
    EXPECT_TRUE(received.contains("Content-Length: 10\r\n"));
    // The first answer is framed as 10 bytes, the length of "Wikipedia ", and the next status line
    // follows its body directly.
    EXPECT_TRUE(received.contains("\r\n\r\nWikipedia HTTP/1.1 200"));
}

TEST(FakeCloudHttp, DelaysRunOnTheGivenClock) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    // The 30 s delay is counted on the VirtualClock, not in wall time.
    cloud.route("GET", "/slow").answer(FakeAnswer::status(200, "late").after(30s));
    QNetworkAccessManager manager;

    Reply reply(manager.get(requestTo(cloud.url("/slow"))));
    ASSERT_TRUE(cloud.waitForRequests(1));
    // 50 ms of real time does not move the virtual clock, so the answer is still held back.
    QTest::qWait(50);
    EXPECT_FALSE(reply->isFinished());
    // 29 s is short of the 30 s delay; the later 1 s makes exactly 30 s and releases the answer.
    clock.advance(29s);
    QTest::qWait(50);
    EXPECT_FALSE(reply->isFinished());
    clock.advance(1s);
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->readAll(), "late");
}

TEST(FakeCloudHttp, FailureModesLookLikeBrokenServers) {
    FakeCloud cloud;
    // The answer is declared with a 1000-byte body but the connection ends before the body is
    // complete, so the client reports an error and reads fewer bytes.
    cloud.route("GET", "/cut").answer(FakeAnswer::cutMidBody(200, QByteArray(1000, 'x'), 10));
    cloud.route("GET", "/close").answer(FakeAnswer::closeWithoutAnswer());
    cloud.route("GET", "/silent").answer(FakeAnswer::silence());
    QNetworkAccessManager manager;

    Reply cut(manager.get(requestTo(cloud.url("/cut"))));
    ASSERT_TRUE(finish(cut));
    EXPECT_NE(cut->error(), QNetworkReply::NoError);
    EXPECT_LT(cut->readAll().size(), 1000);

    Reply closed(manager.get(requestTo(cloud.url("/close"))));
    ASSERT_TRUE(finish(closed));
    EXPECT_EQ(closed->error(), QNetworkReply::RemoteHostClosedError);
    // No status line was ever sent, so the status attribute is invalid rather than 0.
    EXPECT_FALSE(closed->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    // A silent server holds the request until the client gives up; the record says so.
    const qsizetype before = cloud.requestCount();
    Reply silent(manager.get(requestTo(cloud.url("/silent"))));
    // The target count is before + 1 because earlier requests in this test are already recorded.
    ASSERT_TRUE(cloud.waitForRequests(before + 1));
    QTest::qWait(50);
    EXPECT_FALSE(silent->isFinished());
    EXPECT_EQ(cloud.abandonedCount(), 0); // scripted cuts and closes are the server's doing
    silent->abort();
    // Aborting closes the client side, and the server then marks the pending record as abandoned.
    ASSERT_TRUE(cloud.waitForAbandoned(1));
    EXPECT_TRUE(cloud.lastRequest().abandoned);
    EXPECT_EQ(cloud.lastRequest().path(), "/silent");
}

TEST(FakeCloudHttp, StreamsServerSentEventsPieceByPiece) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    cloud.route("POST", "/api/support-chat")
        .answer(FakeAnswer::sse({R"({"choices":[{"delta":{"content":"Hel"}}]})", "[DONE]"}, 100ms));
    cloud.route("POST", "/lost")
        .answer(FakeAnswer::stream(200, {{0ms, "data: a\n\n"}, {10ms, "data: b\n\n"}}).thenCut());
    QNetworkAccessManager manager;

    Reply reply(manager.post(requestTo(cloud.url("/api/support-chat")), QByteArray("{}")));
    QByteArray received;
    // Collecting on readyRead lets the test see each event as it arrives instead of only the whole
    // body.
    QObject::connect(reply.get(), &QIODevice::readyRead, [&]() { received += reply->readAll(); });
    ASSERT_TRUE(QTest::qWaitFor([&]() { return statusOf(reply) == 200; }));
    EXPECT_EQ(reply->rawHeader("Content-Type"), "text/event-stream");
    EXPECT_TRUE(received.isEmpty());
    clock.advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !received.isEmpty(); }));
    // Each payload is framed as "data: " plus the payload plus a blank line.
    EXPECT_EQ(received, "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n");
    EXPECT_FALSE(reply->isFinished());
    clock.advance(100ms);
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_TRUE(received.endsWith("data: [DONE]\n\n"));

    Reply lost(manager.post(requestTo(cloud.url("/lost")), QByteArray("{}")));
    // The count of 2 covers the earlier support-chat request plus this one.
    ASSERT_TRUE(cloud.waitForRequests(2));
    // Advancing 10 ms releases the second piece and then the cut, so the reply finishes with an
    // error.
    clock.advance(10ms);
    ASSERT_TRUE(finish(lost));
    EXPECT_NE(lost->error(), QNetworkReply::NoError);
}
