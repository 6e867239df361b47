/*
 * Tests HttpClient::open, which yields an HttpStream once the answer's head arrives and then hands
 * out the body one line at a time. readLines plays the reader. It stops at the end of the body, at
 * a data: [DONE] line, or on a thrown NetworkError or Cancelled, and records everything in a
 * shared Reading that the tests poll. The cases cover CR, LF and CRLF breaks split across pieces,
 * a last line without a break, error statuses, a connection cut mid-line, and cancelling before
 * and after the head.
 */
#include "platform/net/HttpClient.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Reads a stream line by line as a support chat would, recording what it sees as it goes.
struct Reading {
    // Set once open has returned a stream, so a cancel before the head leaves it false.
    bool opened = false;
    int status = 0;
    QList<QByteArray> lines;
    // Set on every way out of readLines, so polling it waits for the reader to finish.
    bool ended = false;
    std::optional<NetworkError::Kind> failure;
    bool cancelled = false;
    // True only when reading stopped on the [DONE] line rather than at the end of the body.
    bool stoppedAtDone = false;
};

// Takes the client by pointer. The client must outlive the coroutine, which keeps running after
// startReading returns.
QCoro::Task<> readLines(const HttpClient* client, HttpRequest request, CancelToken token,
                        std::shared_ptr<Reading> into) {
    try {
        std::unique_ptr<HttpStream> stream = co_await client->open(std::move(request), token);
        into->opened = true;
        into->status = stream->statusCode();
        // An error status is recorded, but its body is never read, so lines stay empty.
        if (!stream->isSuccess()) {
            // Set here because co_return skips the assignment at the end.
            into->ended = true;
            co_return;
        }
        for (;;) {
            // No value means the body has ended cleanly; a cut connection throws instead.
            std::optional<QByteArray> line = co_await stream->readLine();
            if (!line)
                break;
            into->lines.append(*line);
            // Lines after [DONE] are left unread.
            if (*line == "data: [DONE]") {
                into->stoppedAtDone = true;
                break;
            }
        }
    } catch (const NetworkError& error) {
        into->failure = error.kind();
    } catch (const Cancelled&) {
        into->cancelled = true;
    }
    into->ended = true;
}

std::shared_ptr<Reading> startReading(const HttpClient& client, const QUrl& url, CancelToken token = {}) {
    auto reading = std::make_shared<Reading>();
    HttpRequest request("POST", url, "{}");
    request.setHeader("Content-Type", "application/json");
    // The task is not kept. The Reading is shared so the tests can poll it while the coroutine
    // runs.
    readLines(&client, std::move(request), token, reading);
    return reading;
}

} // namespace

TEST(HttpStream, HandsOutLinesAsTheyArrive) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    HttpClient client(&clock);
    // The first piece gives ": comment". The second ends "data: {"a":1}" on its trailing CR. In
    // the third, the first LF only completes that CRLF, the second LF gives an empty line, then
    // "data: two" ends on CR and "data: three" on CRLF, making five lines so far. The fourth adds
    // "event: x", an empty line and "data: [DONE]", where reading stops, so "data: after" is never
    // seen.
    cloud.route("POST", "/api/support-chat")
        .answer(FakeAnswer::stream(200, {{0ms, ": comment\n"},
                                         {100ms, "data: {\"a\":1}\r"},
                                         {100ms, "\n\ndata: two\rdata: three\r\n"},
                                         {100ms, "event: x\n\ndata: [DONE]\n\ndata: after\n\n"}}));

    auto reading = startReading(client, cloud.url("/api/support-chat"));
    // The first piece is due at 0 ms, so it arrives without advancing the clock.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return reading->lines.size() == 1; }));
    EXPECT_TRUE(reading->opened);
    EXPECT_EQ(reading->status, 200);
    EXPECT_EQ(reading->lines.at(0), ": comment");

    // A CR at the end of a piece ends the line at once; the LF that follows in the next piece
    // does not make an extra empty line.
    clock.advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return reading->lines.size() == 2; }));
    EXPECT_EQ(reading->lines.at(1), "data: {\"a\":1}");
    clock.advance(100ms);
    // The third piece yields three lines.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return reading->lines.size() == 5; }));
    clock.advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return reading->ended; }));
    EXPECT_TRUE(reading->stoppedAtDone);
    EXPECT_EQ(reading->lines, (QList<QByteArray>{": comment", "data: {\"a\":1}", "", "data: two",
                                                 "data: three", "event: x", "", "data: [DONE]"}));
}

TEST(HttpStream, EndsWithTheBodyAndReportsAStatusWithoutReadingIt) {
    FakeCloud cloud;
    HttpClient client;
    cloud.route("POST", "/last").answer(FakeAnswer::status(200, "first\nlast without break", "text/plain"));
    cloud.route("POST", "/empty").answer(FakeAnswer::status(200, {}, "text/event-stream"));
    cloud.route("POST", "/error").answer(FakeAnswer::status(500, "data: ignored\n"));

    // The three reads run side by side on one client.
    auto last = startReading(client, cloud.url("/last"));
    auto empty = startReading(client, cloud.url("/empty"));
    auto error = startReading(client, cloud.url("/error"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return last->ended && empty->ended && error->ended; }));
    // A last line without a break is still handed out when the body ends.
    EXPECT_EQ(last->lines, (QList<QByteArray>{"first", "last without break"}));
    EXPECT_FALSE(last->failure);
    EXPECT_TRUE(empty->lines.isEmpty());
    EXPECT_FALSE(empty->failure);
    EXPECT_EQ(error->status, 500);
    // The 500 body is never read.
    EXPECT_TRUE(error->lines.isEmpty());
}

TEST(HttpStream, ALostConnectionFailsAfterTheCompleteLines) {
    FakeCloud cloud;
    HttpClient client;
    cloud.route("POST", "/lost")
        .answer(FakeAnswer::stream(200, {{0ms, "data: Hel\n\n"}, {20ms, "data: lo"}}).thenCut());

    auto reading = startReading(client, cloud.url("/lost"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return reading->ended; }));
    // The partial "data: lo" is dropped. Only lines whose break arrived are handed out before the
    // failure.
    EXPECT_EQ(reading->lines, (QList<QByteArray>{"data: Hel", ""}));
    ASSERT_TRUE(reading->failure);
    EXPECT_EQ(*reading->failure, NetworkError::Kind::ConnectionLost);
}

TEST(HttpStream, CancellingStopsTheReadingAndClosesTheConnection) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    HttpClient client(&clock);
    cloud.route("POST", "/chat").answer(FakeAnswer::sse({"one", "two"}, 1s));
    CancelSource whileWaiting;
    CancelSource whileStreaming;

    // Before the head arrives.
    cloud.route("POST", "/slow").answer(FakeAnswer::status(200, "x").after(10s));
    auto waiting = startReading(client, cloud.url("/slow"), whileWaiting.token());
    ASSERT_TRUE(cloud.waitForRequests(1));
    whileWaiting.cancel();
    // Cancelling ends the reader within the call itself.
    EXPECT_TRUE(waiting->ended);
    EXPECT_TRUE(waiting->cancelled);
    // open never returned a stream.
    EXPECT_FALSE(waiting->opened);

    // Between two lines.
    auto streaming = startReading(client, cloud.url("/chat"), whileStreaming.token());
    ASSERT_TRUE(cloud.waitForRequests(2));
    clock.advance(1s);
    // The first event's line and the blank line after it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return streaming->lines.size() == 2; }));
    whileStreaming.cancel();
    EXPECT_TRUE(streaming->ended);
    EXPECT_TRUE(streaming->cancelled);
    ASSERT_TRUE(cloud.waitForAbandoned(2));
    // Advancing well past the event spacing after the cancel must add no lines.
    clock.advance(5s);
    EXPECT_EQ(streaming->lines, (QList<QByteArray>{"data: one", ""}));
}
