#pragma once

#include "support/FakeAnswer.h"
#include "support/FakeWebSocketConnection.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

/// The script and the record of one WebSocket path of FakeCloud.
///
///     auto& realtime = cloud.webSocket("/v1/realtime");
///     realtime.onConnect({WebSocketAction::text(QJsonObject{{"type", "session.created"}})});
///     realtime.onClientEvent("input_audio_buffer.commit",
///         {WebSocketAction::text(completed).after(100ms)});
///     ... connect a client ...
///     ASSERT_TRUE(realtime.waitForConnections(1));
///     realtime.connection(0).upgradeRequest().header("Authorization");
///
/// Without a script the server stays silent. `refuseWith` answers the upgrade request with a
/// plain HTTP answer instead (401, 500, silence...). Main thread only.
class FakeWebSocketEndpoint {
public:
    using FrameHandler = std::function<void(FakeWebSocketConnection&, const WebSocketFrame&)>;

    /// Steps run on every new connection, right after the handshake.
    FakeWebSocketEndpoint& onConnect(QList<WebSocketAction> actions);
    /// Steps run whenever a client frame of JSON "type" `type` arrives (replaces earlier ones).
    FakeWebSocketEndpoint& onClientEvent(const QString& type, QList<WebSocketAction> actions);
    /// Called for every client frame, after it is recorded and before `onClientEvent` steps.
    FakeWebSocketEndpoint& onFrame(FrameHandler handler);
    /// Answers upgrade requests with this HTTP answer instead of accepting them.
    FakeWebSocketEndpoint& refuseWith(FakeAnswer answer);
    /// Accepts upgrades again.
    FakeWebSocketEndpoint& accept();

    /// Every upgrade request that reached this path, accepted or refused.
    const QList<RecordedRequest>& upgradeRequests() const { return m_upgradeRequests; }
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    FakeWebSocketConnection& connection(qsizetype index) const { return *m_connections.at(index); }
    FakeWebSocketConnection& lastConnection() const { return *m_connections.back(); }
    bool waitForConnections(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Used by FakeCloud and its connections.
    const std::optional<FakeAnswer>& refusal() const { return m_refusal; }
    void recordUpgrade(const RecordedRequest& request) { m_upgradeRequests.append(request); }
    FakeWebSocketConnection& adopt(std::unique_ptr<FakeWebSocketConnection> connection);
    void react(FakeWebSocketConnection& connection, const WebSocketFrame& frame);

private:
    QList<WebSocketAction> m_onConnect;
    QHash<QString, QList<WebSocketAction>> m_reactions;
    FrameHandler m_frameHandler;
    std::optional<FakeAnswer> m_refusal;
    QList<RecordedRequest> m_upgradeRequests;
    std::vector<std::unique_ptr<FakeWebSocketConnection>> m_connections;
};

} // namespace quorvel::test
