/*
 * Serves prepared HTTP responses on a loopback port, so snapshots can reach a backend without a
 * real one. The constructor listens on a port the system picks and passes each connection to
 * serve. serve buffers the request until its head and body are complete, then replies with the
 * next response registered through answer for the request path, and closes the socket. The static
 * helpers build whole response texts to hand to answer.
 */
#include "SnapshotServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvel::snapshots {

SnapshotServer::SnapshotServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

QUrl SnapshotServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()));
}

void SnapshotServer::answer(const QByteArray& path, QList<QByteArray> responses) {
    m_responses.insert(path, std::move(responses));
}

QByteArray SnapshotServer::chatStream(const QStringList& pieces) {
    QByteArray body;
    for (const QString& piece : pieces) {
        const QJsonObject chunk{{QStringLiteral("choices"),
                                 QJsonArray{QJsonObject{{QStringLiteral("delta"),
                                                         QJsonObject{{QStringLiteral("content"), piece}}}}}}};
        body += "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
    }
    body += "data: [DONE]\n\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray SnapshotServer::status(int status) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void SnapshotServer::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
        // Bytes can arrive over several readyRead calls, so the request read so far is kept as a
        // property on the socket.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : request.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // For example, a head ending at 100 with Content-Length 20 waits for at least 124 bytes.
        if (request.size() < headEnd + 4 + length)
            return;
        const QByteArray path = request.left(request.indexOf('\r')).split(' ').value(1);
        QList<QByteArray>& responses = m_responses[path];
        if (responses.isEmpty())
            return; // never answered
        // While more than one response is left the front one is consumed, so the last response
        // repeats for all later requests.
        const QByteArray response = responses.size() > 1 ? responses.takeFirst() : responses.first();
        socket->write(response);
        socket->disconnectFromHost();
    });
}

} // namespace quorvel::snapshots
