/*
 * Checks FakeCloud's WebSocket endpoints with QWebSocket clients. The tests cover upgrade
 * recording, scripted replies on connect and on client events, delays on a VirtualClock, refused
 * upgrades, unknown paths, and connections the server drops. The Client helper gathers received
 * messages and state flags from signals while the event loop runs, and the tests read those flags
 * inside qWaitFor.
 */
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

struct Client {
    QWebSocket socket;
    QList<QByteArray> texts;
    QList<QByteArray> binaries;
    bool disconnected = false;
    bool failed = false;

    Client() {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { texts.append(m.toUtf8()); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& m) { binaries.append(m); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this]() { disconnected = true; });
        // qOverload selects the error signal that takes a SocketError; any error sets failed.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [this](auto) { failed = true; });
    }

    bool open(const QUrl& url, const QByteArray& bearer = {}) {
        QNetworkRequest request(url);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        socket.open(request);
        // The wait ends on connection, disconnection or error, and the result is true only when
        // connected. A refused or unknown upgrade therefore gives false soon after the failure,
        // without waiting out the default timeout.
        return QTest::qWaitFor([&]() {
                   return socket.state() == QAbstractSocket::ConnectedState || disconnected || failed;
               }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
};

} // namespace

TEST(FakeCloudWebSocket, RecordsTheUpgradeAndEveryClientFrame) {
    FakeCloud cloud;
    auto& realtime = cloud.webSocket("/v1/realtime");
    realtime.onConnect({WebSocketAction::text(QJsonObject{{"type", "session.created"}})});

    Client client;
    ASSERT_TRUE(client.open(cloud.webSocketUrl("/v1/realtime"), "ek_123"));
    ASSERT_TRUE(realtime.waitForConnections(1));
    FakeWebSocketConnection& connection = realtime.connection(0);
    // The upgrade request keeps the handshake headers, including the bearer header that open()
    // added.
    EXPECT_EQ(connection.upgradeRequest().header("Authorization"), "Bearer ek_123");
    EXPECT_EQ(connection.upgradeRequest().target, "/v1/realtime");
    EXPECT_EQ(realtime.upgradeRequests().size(), 1);
    EXPECT_EQ(cloud.requestCount(), 0); // upgrades are kept by their endpoint

    ASSERT_TRUE(QTest::qWaitFor([&]() { return client.texts.size() == 1; }));
    EXPECT_EQ(client.texts.at(0), R"({"type":"session.created"})");

    client.socket.sendTextMessage(R"({"type":"session.update","session":{}})");
    client.socket.sendBinaryMessage(QByteArray("\x00\x01", 2));
    // Frames are kept in arrival order with a binary flag, and type() reads the "type" field of a
    // text frame.
    ASSERT_TRUE(connection.waitForFrames(2));
    EXPECT_FALSE(connection.frames().at(0).binary);
    EXPECT_EQ(connection.frames().at(0).type(), "session.update");
    EXPECT_TRUE(connection.frames().at(1).binary);
    EXPECT_EQ(connection.frames().at(1).data, QByteArray("\x00\x01", 2));
    EXPECT_EQ(connection.framesOfType("session.update").size(), 1);

    // The server talks back on demand.
    connection.sendBinary(R"({"type":"x"})");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return client.binaries.size() == 1; }));

    // The client's close code is kept.
    client.socket.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(connection.waitForClosed());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return connection.clientCloseCode().has_value(); }));
    // CloseCodeGoingAway is close code 1001 in the WebSocket protocol.
    EXPECT_EQ(*connection.clientCloseCode(), 1001);
}

TEST(FakeCloudWebSocket, RepliesToClientEventsAfterTheirDelays) {
    VirtualClock clock;
    FakeCloud cloud(&clock);
    auto& realtime = cloud.webSocket("/v1/realtime");
    const QJsonObject completed{{"type", "conversation.item.input_audio_transcription.completed"},
                                {"transcript", "hello"}};
    // Only a commit triggers these actions: a text frame after 200 ms of virtual time, then a
    // close with code 1011. The append frame matches nothing.
    realtime.onClientEvent("input_audio_buffer.commit", {WebSocketAction::text(completed).after(200ms),
                                                         WebSocketAction::close(1011, "bye")});

    Client client;
    ASSERT_TRUE(client.open(cloud.webSocketUrl("/v1/realtime")));
    ASSERT_TRUE(realtime.waitForConnections(1));
    client.socket.sendTextMessage(R"({"type":"input_audio_buffer.append","audio":"AAA="})");
    client.socket.sendTextMessage(R"({"type":"input_audio_buffer.commit"})");
    ASSERT_TRUE(realtime.connection(0).waitForFrames(2));
    // 30 ms of real time does not advance the virtual clock, so no reply has been sent.
    QTest::qWait(30);
    EXPECT_TRUE(client.texts.isEmpty());

    clock.advance(200ms);
    // The text is queued before the close, so it has already arrived by the time the client sees
    // the disconnect.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return client.disconnected; }));
    ASSERT_EQ(client.texts.size(), 1);
    EXPECT_TRUE(client.texts.at(0).contains("hello"));
    EXPECT_EQ(client.socket.closeCode(), 1011);
    // The server closed first, so there is no client close code to record.
    EXPECT_FALSE(realtime.connection(0).clientCloseCode().has_value());
}

TEST(FakeCloudWebSocket, RefusedOrDroppedConnections) {
    FakeCloud cloud;
    auto& realtime = cloud.webSocket("/v1/realtime");
    // The upgrade is answered with a plain HTTP 401: no connection is counted, but the upgrade
    // request is still recorded.
    realtime.refuseWith(FakeAnswer::status(401, "bad token"));

    Client refused;
    EXPECT_FALSE(refused.open(cloud.webSocketUrl("/v1/realtime"), "bad"));
    EXPECT_EQ(realtime.connectionCount(), 0);
    ASSERT_EQ(realtime.upgradeRequests().size(), 1);
    EXPECT_EQ(realtime.upgradeRequests().at(0).header("Authorization"), "Bearer bad");

    // An unknown WebSocket path is an ordinary 404.
    Client unknown;
    EXPECT_FALSE(unknown.open(cloud.webSocketUrl("/nowhere")));
    // A failed upgrade to an unknown path is recorded among the ordinary requests as a GET.
    EXPECT_EQ(cloud.requestsTo("GET", "/nowhere").size(), 1);

    realtime.accept();
    // accept() lets upgrades succeed again, and this handler drops the connection on its first
    // frame. Index 0 is this connection because the refused attempt was never counted.
    realtime.onFrame([](FakeWebSocketConnection& connection, const WebSocketFrame&) { connection.drop(); });
    Client dropped;
    ASSERT_TRUE(dropped.open(cloud.webSocketUrl("/v1/realtime")));
    dropped.socket.sendTextMessage(R"({"type":"session.update"})");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return dropped.disconnected; }));
    EXPECT_EQ(realtime.connection(0).frames().size(), 1);
    // The frame that triggered the drop is still recorded, and the connection is closed from the
    // server side.
    EXPECT_FALSE(realtime.connection(0).isOpen());
}
