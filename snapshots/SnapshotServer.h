#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace quorvel::snapshots {

/// A tiny HTTP server on 127.0.0.1 for pictures that need the backend: each path answers with
/// its next prepared response in turn (the last repeats), or never answers when it has none.
class SnapshotServer : public QObject {
    Q_OBJECT
public:
    explicit SnapshotServer(QObject* parent = nullptr);

    /// "http://127.0.0.1:<port>/".
    QUrl url() const;
    /// The whole HTTP responses `path` gives, in turn.
    void answer(const QByteArray& path, QList<QByteArray> responses);

    /// A 200 answer streaming `pieces` as server-sent chat chunks, then the end marker.
    static QByteArray chatStream(const QStringList& pieces);
    /// An answer of `status` with an empty body.
    static QByteArray status(int status);

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QByteArray, QList<QByteArray>> m_responses;
};

} // namespace quorvel::snapshots
