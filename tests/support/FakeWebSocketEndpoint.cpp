/*
 * Holds one path's script (connect steps, per-type reactions, a frame handler, an optional
 * refusal) and owns the connections accepted on it. adopt starts each new connection's connect
 * script, and connections call react for every client frame, which runs the handler and then the
 * matching reaction list.
 */
#include "support/FakeWebSocketEndpoint.h"

#include <QTest>

namespace quorvel::test {

FakeWebSocketEndpoint& FakeWebSocketEndpoint::onConnect(QList<WebSocketAction> actions) {
    m_onConnect = std::move(actions);
    return *this;
}

FakeWebSocketEndpoint& FakeWebSocketEndpoint::onClientEvent(const QString& type,
                                                            QList<WebSocketAction> actions) {
    m_reactions.insert(type, std::move(actions));
    return *this;
}

FakeWebSocketEndpoint& FakeWebSocketEndpoint::onFrame(FrameHandler handler) {
    m_frameHandler = std::move(handler);
    return *this;
}

FakeWebSocketEndpoint& FakeWebSocketEndpoint::refuseWith(FakeAnswer answer) {
    m_refusal = std::move(answer);
    return *this;
}

FakeWebSocketEndpoint& FakeWebSocketEndpoint::accept() {
    m_refusal.reset();
    return *this;
}

bool FakeWebSocketEndpoint::waitForConnections(qsizetype count, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&]() { return connectionCount() >= count; }, int(timeout.count()));
}

FakeWebSocketConnection& FakeWebSocketEndpoint::adopt(std::unique_ptr<FakeWebSocketConnection> connection) {
    // Stored as unique_ptr, so references from adopt and connection() stay valid as the vector
    // grows.
    m_connections.push_back(std::move(connection));
    FakeWebSocketConnection& adopted = *m_connections.back();
    // run takes the list by value, so changing onConnect later affects only later connections.
    adopted.run(m_onConnect);
    return adopted;
}

void FakeWebSocketEndpoint::react(FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
    if (m_frameHandler)
        m_frameHandler(connection, frame);
    // A frame whose type has no entry gets no scripted reaction.
    const auto reaction = m_reactions.constFind(frame.type());
    if (reaction != m_reactions.constEnd())
        connection.run(*reaction);
}

} // namespace quorvel::test
