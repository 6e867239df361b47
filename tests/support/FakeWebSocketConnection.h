#pragma once

#include "support/PendingCalls.h"
#include "support/RecordedRequest.h"
#include "support/WebSocketScript.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QWebSocket;

namespace quorvel::test {

class FakeWebSocketEndpoint;

/// One accepted WebSocket connection of FakeCloud: the upgrade request, every client frame in
/// order, and the server side to talk back with. Stays readable after the connection ends.
/// Main thread only.
class FakeWebSocketConnection : public QObject {
    Q_OBJECT
public:
    FakeWebSocketConnection(QWebSocket* socket, RecordedRequest upgrade, FakeWebSocketEndpoint* endpoint,
                            Clock* clock, QObject* parent = nullptr);
    ~FakeWebSocketConnection() override;

    /// The upgrade request (its headers: "Authorization" and the like).
    const RecordedRequest& upgradeRequest() const { return m_upgrade; }
    const QList<WebSocketFrame>& frames() const { return m_frames; }
    /// The client frames whose JSON "type" is `type`.
    QList<WebSocketFrame> framesOfType(const QString& type) const;

    bool isOpen() const;
    /// The close code of the client's close frame, once it closed with one.
    std::optional<quint16> clientCloseCode() const { return m_clientCloseCode; }

    void sendText(const QByteArray& utf8);
    void sendText(const QJsonObject& event);
    void sendBinary(const QByteArray& bytes);
    void close(quint16 code = 1000, const QString& reason = {});
    /// Ends the TCP connection without a close frame.
    void drop();
    /// Runs scripted steps in order, each after its delay.
    void run(QList<WebSocketAction> actions);

    /// Spins the event loop until `count` frames have arrived; false on time-out.
    bool waitForFrames(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Spins the event loop until the connection has ended; false on time-out.
    bool waitForClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Spins the event loop until the client has handled every frame sent to it so far: a ping
    /// goes after them, and its pong comes back only once they were read. False on time-out, and
    /// at once when the connection is not open.
    bool waitUntilClientRead(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void received(bool binary, const QByteArray& data);
    void runFrom(QList<WebSocketAction> actions, qsizetype index);

    QPointer<QWebSocket> m_socket;
    RecordedRequest m_upgrade;
    FakeWebSocketEndpoint* m_endpoint;
    QList<WebSocketFrame> m_frames;
    std::optional<quint16> m_clientCloseCode;
    bool m_closedByServer = false;
    quint64 m_pings = 0;
    quint64 m_pongs = 0;
    PendingCalls m_calls;
};

} // namespace quorvel::test
