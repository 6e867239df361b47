/*
 * Runs the fake server. A QTcpServer on a free loopback port hands each accepted socket to a
 * FakeHttpConnection child, which stores each request here with record() and asks answerFor() for
 * the route's scripted reply. A GET that upgrades to an endpoint registered with webSocket() comes
 * back through upgrade(). That call parks the request under the client's port and gives the raw
 * socket to a QWebSocketServer, and adoptWebSockets() then pairs each finished handshake with its
 * parked request. Routes and endpoints are made on first use and kept by key, so test scripts and
 * connections reach the same objects.
 */
#include "support/FakeCloud.h"

#include "support/FakeHttpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quorvel::test {

FakeCloud::FakeCloud(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_server(new QTcpServer(this))
    , m_webSocketServer(
          new QWebSocketServer(QStringLiteral("FakeCloud"), QWebSocketServer::NonSecureMode, this)) {
    connect(m_server, &QTcpServer::newConnection, this, &FakeCloud::acceptConnections);
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &FakeCloud::adoptWebSockets);
    // Port 0 lets the system choose a free port. A failure to listen ends the whole test run,
    // because qFatal aborts.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeCloud: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
}

FakeCloud::~FakeCloud() {
    // Closing first means no new connection is accepted while the existing ones are deleted.
    m_server->close();
    // Connections go first: their scripted calls and sockets refer to the routes and endpoints.
    for (FakeHttpConnection* connection : findChildren<FakeHttpConnection*>(Qt::FindDirectChildrenOnly))
        delete connection;
    m_endpoints.clear();
}

quint16 FakeCloud::port() const {
    return m_server->serverPort();
}

QUrl FakeCloud::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QUrl FakeCloud::webSocketUrl(const QString& path) const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path));
}

// The probe's port is released at once, so connecting to it is refused unless another process
// takes it in the meantime.
QUrl FakeCloud::unreachableUrl(const QString& path) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeCloud: cannot find a free port on 127.0.0.1: %s", qPrintable(probe.errorString()));
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

// The method is upper-cased, so route("post", p) and route("POST", p) give the same script.
// answerFor() looks up incoming methods exactly as they were received.
FakeRoute& FakeCloud::route(const QByteArray& method, const QString& path) {
    auto& slot = m_routes[{method.toUpper(), path}];
    if (!slot)
        slot = std::make_unique<FakeRoute>();
    return *slot;
}

FakeWebSocketEndpoint& FakeCloud::webSocket(const QString& path) {
    auto& slot = m_endpoints[path];
    if (!slot)
        slot = std::make_unique<FakeWebSocketEndpoint>();
    return *slot;
}

QList<RecordedRequest> FakeCloud::requestsTo(const QByteArray& method, const QString& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method && QString::fromUtf8(request.path()) == path)
            matching.append(request);
    }
    return matching;
}

qsizetype FakeCloud::abandonedCount() const {
    return std::count_if(m_requests.begin(), m_requests.end(), [](const auto& r) { return r.abandoned; });
}

// Only direct child connections are counted. An upgraded connection has already dropped its
// socket, so holdsAnswer() is false for it even before it is deleted.
qsizetype FakeCloud::answersHeldBack() const {
    const auto connections = findChildren<FakeHttpConnection*>(Qt::FindDirectChildrenOnly);
    return std::count_if(connections.begin(), connections.end(),
                         [](const FakeHttpConnection* c) { return c->holdsAnswer(); });
}

// qWaitFor keeps processing events, so the server and its connections go on serving while the test
// waits.
bool FakeCloud::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&]() { return requestCount() >= count; }, int(timeout.count()));
}

bool FakeCloud::waitForAbandoned(qsizetype count, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&]() { return abandonedCount() >= count; }, int(timeout.count()));
}

// The index is kept by the connection so it can mark the request abandoned later. Records are only
// appended, so earlier indexes stay valid.
qsizetype FakeCloud::record(RecordedRequest request) {
    m_requests.append(std::move(request));
    const qsizetype index = m_requests.size() - 1;
    Q_EMIT requestReceived(index);
    return index;
}

// A method and path with no route get a 404 whose body names the request. Otherwise the route
// chooses the answer and counts a hit.
FakeAnswer FakeCloud::answerFor(qsizetype recordIndex) {
    const RecordedRequest& request = m_requests.at(recordIndex);
    const auto route = m_routes.find({request.method, QString::fromUtf8(request.path())});
    if (route == m_routes.end())
        return FakeAnswer::status(404, "FakeCloud has no route for " + request.method + ' ' + request.path());
    return route->second->next(request);
}

// Indexes out of range, such as the -1 that connections use for no request, are ignored.
void FakeCloud::markAbandoned(qsizetype recordIndex) {
    if (recordIndex >= 0 && recordIndex < m_requests.size())
        m_requests[recordIndex].abandoned = true;
}

FakeWebSocketEndpoint* FakeCloud::webSocketEndpoint(const QByteArray& path) {
    const auto endpoint = m_endpoints.find(QString::fromUtf8(path));
    return endpoint == m_endpoints.end() ? nullptr : endpoint->second.get();
}

// The upgrade is recorded on the endpoint, not in requests(). The parked entry is keyed by the
// client's port, which adoptWebSockets() reads back from the QWebSocket. The socket is unparented
// so that QWebSocketServer can take it over.
void FakeCloud::upgrade(QTcpSocket* socket, FakeWebSocketEndpoint* endpoint, RecordedRequest request) {
    endpoint->recordUpgrade(request);
    m_pendingUpgrades.insert(socket->peerPort(), {endpoint, std::move(request)});
    socket->setParent(nullptr);
    m_webSocketServer->handleConnection(socket);
}

void FakeCloud::acceptConnections() {
    // All pending sockets are drained, because one newConnection signal may stand for several.
    // Each connection lives as a child of this server.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Answers go out as soon as they are written, like a production server's.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new FakeHttpConnection(this, socket, m_clock);
    }
}

void FakeCloud::adoptWebSockets() {
    while (QWebSocket* socket = m_webSocketServer->nextPendingConnection()) {
        const auto pending = m_pendingUpgrades.take(socket->peerPort());
        // A handshake with no parked upgrade for its port is dropped.
        if (!pending.first) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The endpoint takes ownership of the new connection.
        pending.first->adopt(
            std::make_unique<FakeWebSocketConnection>(socket, pending.second, pending.first, m_clock));
    }
}

} // namespace quorvel::test
