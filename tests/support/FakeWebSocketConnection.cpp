/*
 * Wraps one server-side QWebSocket for tests. Each incoming text or binary message is recorded as
 * a frame and passed to the endpoint's react. Sends and closes reach the socket only while it is
 * connected. Scripted action lists run one step at a time through PendingCalls on the injected
 * clock. A counter of pings sent and the highest pong payload seen let a test wait until the
 * client has read everything before the ping. Pending steps are cancelled on disconnect and on
 * destruction.
 */
#include "support/FakeWebSocketConnection.h"

#include "support/FakeWebSocketEndpoint.h"

#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>

#include <algorithm>

namespace quorvel::test {

FakeWebSocketConnection::FakeWebSocketConnection(QWebSocket* socket, RecordedRequest upgrade,
                                                 FakeWebSocketEndpoint* endpoint, Clock* clock,
                                                 QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_upgrade(std::move(upgrade))
    , m_endpoint(endpoint)
    , m_calls(clock) {
    // Parented to this object, the socket is deleted with the connection; m_socket is a QPointer,
    // so it reads null if the socket goes first.
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { received(false, message.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& message) { received(true, message); });
    connect(socket, &QWebSocket::pong, this, [this](quint64, const QByteArray& payload) {
        // Pong payloads carry the ping counter as decimal text; taking the maximum means a stale
        // pong never lowers it, and an unparsable payload gives 0, which max ignores.
        m_pongs = std::max(m_pongs, payload.toULongLong());
    });
    connect(socket, &QWebSocket::disconnected, this, [this]() {
        // The socket echoes the peer's close code; a close we started ourselves is not the client's.
        if (!m_closedByServer && m_socket &&
            m_socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection)
            m_clientCloseCode = quint16(m_socket->closeCode());
        // Steps still waiting on the clock are dropped once the socket disconnects, so a finished
        // script never tries to send.
        m_calls.cancelAll();
    });
}

FakeWebSocketConnection::~FakeWebSocketConnection() {
    m_calls.cancelAll();
    if (m_socket) {
        // Disconnecting our slots first keeps the disconnected signal raised by abort from running
        // the lambdas during destruction.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QList<WebSocketFrame> FakeWebSocketConnection::framesOfType(const QString& type) const {
    QList<WebSocketFrame> matching;
    for (const WebSocketFrame& frame : m_frames) {
        if (frame.type() == type)
            matching.append(frame);
    }
    return matching;
}

bool FakeWebSocketConnection::isOpen() const {
    // Both a live socket and the connected state are needed, so sends after close, drop or socket
    // deletion are skipped without error.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeWebSocketConnection::sendText(const QByteArray& utf8) {
    if (isOpen())
        m_socket->sendTextMessage(QString::fromUtf8(utf8));
}

void FakeWebSocketConnection::sendText(const QJsonObject& event) {
    sendText(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void FakeWebSocketConnection::sendBinary(const QByteArray& bytes) {
    if (isOpen())
        m_socket->sendBinaryMessage(bytes);
}

void FakeWebSocketConnection::close(quint16 code, const QString& reason) {
    if (!isOpen())
        return;
    // Set before closing so the disconnected handler does not record the echoed close code as the
    // client's.
    m_closedByServer = true;
    m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeWebSocketConnection::drop() {
    // Unlike close, this still aborts a socket that exists but is not connected.
    if (!m_socket)
        return;
    m_closedByServer = true;
    m_socket->abort();
}

void FakeWebSocketConnection::run(QList<WebSocketAction> actions) {
    runFrom(std::move(actions), 0);
}

void FakeWebSocketConnection::runFrom(QList<WebSocketAction> actions, qsizetype index) {
    // Each step is scheduled only after the previous one ran, so delays add up: delays of 100 ms
    // and 50 ms run at 100 ms and 150 ms. Zero-delay steps run at once, one after another.
    if (index >= actions.size())
        return;
    const WebSocketAction action = actions.at(index);
    m_calls.schedule(action.delay, [this, actions = std::move(actions), index, action]() {
        switch (action.kind) {
        case WebSocketAction::Kind::Text:
            sendText(action.data);
            break;
        case WebSocketAction::Kind::Binary:
            sendBinary(action.data);
            break;
        case WebSocketAction::Kind::Close:
            close(action.closeCode, action.closeReason);
            // Close and Drop end the script; later steps never run.
            return;
        case WebSocketAction::Kind::Drop:
            drop();
            return;
        }
        // The lambda owns its copy of the list, so the script outlives the run call.
        runFrom(actions, index + 1);
    });
}

void FakeWebSocketConnection::received(bool binary, const QByteArray& data) {
    // Appended before react, so the handler and reactions already see the frame in frames().
    m_frames.append(WebSocketFrame{binary, data});
    m_endpoint->react(*this, m_frames.last());
}

bool FakeWebSocketConnection::waitForFrames(qsizetype count, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&]() { return m_frames.size() >= count; }, int(timeout.count()));
}

bool FakeWebSocketConnection::waitForClosed(std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&]() { return !isOpen(); }, int(timeout.count()));
}

bool FakeWebSocketConnection::waitUntilClientRead(std::chrono::milliseconds timeout) {
    if (!isOpen())
        return false;
    // The third call sends "3" and succeeds once a pong of 3 or more arrives; the final check
    // tells success apart from the connection ending while waiting.
    const quint64 ping = ++m_pings;
    m_socket->ping(QByteArray::number(ping));
    return QTest::qWaitFor([&]() { return m_pongs >= ping || !isOpen(); }, int(timeout.count())) &&
           m_pongs >= ping;
}

} // namespace quorvel::test
