#pragma once

#include "base/Clock.h"
#include "support/FakeAnswer.h"
#include "support/FakeRoute.h"
#include "support/FakeWebSocketEndpoint.h"
#include "support/RecordedRequest.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace quorvel::test {

/// An HTTP/1.1 and WebSocket server on 127.0.0.1 with an ephemeral port, inside the test process,
/// standing in for the OpenAI API and the backend. It serves from the thread's event loop, so it
/// answers while a test waits with QCoro::waitFor, QTest::qWaitFor or a VirtualClock's advance.
///
///     FakeCloud cloud;                      // or FakeCloud cloud(&virtualClock);
///     cloud.route("POST", "/v1/chat/completions").answer(FakeAnswer::json(200, reply));
///     cloud.route("POST", "/api/support-chat").answer(FakeAnswer::sse({chunk1, chunk2, "[DONE]"}, 20ms));
///     QUrl base = cloud.url("/");           // http://127.0.0.1:<port>/
///     ... run the client ...
///     ASSERT_TRUE(cloud.waitForRequests(1));
///     EXPECT_EQ(cloud.request(0).header("Authorization"), "Bearer key");
///
/// Unknown routes answer 404. Every request is recorded once its body has arrived; a request
/// whose client went away before the answer was complete is marked `abandoned`. Answer delays
/// and stream pieces run on the clock given here, which must outlive the server (declare a
/// VirtualClock before the FakeCloud). Main thread only.
class FakeCloud : public QObject {
    Q_OBJECT
public:
    explicit FakeCloud(Clock* clock = &Clock::system(), QObject* parent = nullptr);
    ~FakeCloud() override;

    quint16 port() const;
    /// "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;
    /// "ws://127.0.0.1:<port>" followed by `path`.
    QUrl webSocketUrl(const QString& path) const;

    /// "http://127.0.0.1:<port>" followed by `path`, on a port where nothing listens: connecting
    /// there is refused. (The port was free a moment ago; nothing of ours takes it again.)
    static QUrl unreachableUrl(const QString& path = QStringLiteral("/"));

    /// The script of `method` and `path` (the path without query), made on first use.
    FakeRoute& route(const QByteArray& method, const QString& path);
    /// The WebSocket endpoint of `path`, made on first use.
    FakeWebSocketEndpoint& webSocket(const QString& path);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    qsizetype requestCount() const { return m_requests.size(); }
    const RecordedRequest& request(qsizetype index) const { return m_requests.at(index); }
    const RecordedRequest& lastRequest() const { return m_requests.last(); }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    /// How many recorded requests were abandoned by their client.
    qsizetype abandonedCount() const;
    /// How many HTTP requests have arrived whose answers wait on the clock or never come (see
    /// FakeHttpConnection::holdsAnswer); every other request of a client is on its way here or
    /// its answer on its way back.
    qsizetype answersHeldBack() const;

    /// Spins the event loop until `count` requests are recorded; false on time-out.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Spins the event loop until `count` requests are marked abandoned; false on time-out.
    bool waitForAbandoned(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Used by the connections.
    qsizetype record(RecordedRequest request);
    FakeAnswer answerFor(qsizetype recordIndex);
    void markAbandoned(qsizetype recordIndex);
    FakeWebSocketEndpoint* webSocketEndpoint(const QByteArray& path);
    void upgrade(QTcpSocket* socket, FakeWebSocketEndpoint* endpoint, RecordedRequest request);

Q_SIGNALS:
    void requestReceived(qsizetype index);

private:
    void acceptConnections();
    void adoptWebSockets();

    Clock* m_clock;
    QTcpServer* m_server;
    QWebSocketServer* m_webSocketServer;
    std::map<std::pair<QByteArray, QString>, std::unique_ptr<FakeRoute>> m_routes;
    std::map<QString, std::unique_ptr<FakeWebSocketEndpoint>> m_endpoints;
    QList<RecordedRequest> m_requests;
    QHash<quint16, std::pair<FakeWebSocketEndpoint*, RecordedRequest>> m_pendingUpgrades;
};

} // namespace quorvel::test
