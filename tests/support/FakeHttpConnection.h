#pragma once

#include "support/FakeAnswer.h"
#include "support/PendingCalls.h"

#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace quorvel::test {

class FakeCloud;

/// One TCP connection of FakeCloud: parses HTTP/1.1 requests (Content-Length and chunked
/// bodies, several requests per connection), hands each to the server for its scripted answer
/// and writes that answer. A WebSocket upgrade is passed back to the server untouched.
class FakeHttpConnection : public QObject {
    Q_OBJECT
public:
    FakeHttpConnection(FakeCloud* server, QTcpSocket* socket, Clock* clock);
    ~FakeHttpConnection() override;

    /// Whether a request has arrived whose answer waits on the clock (a delay, the next piece of
    /// a stream) or never comes. WebSocket upgrades and answers that close the connection do not
    /// count: no HTTP reply of the client waits on them.
    bool holdsAnswer() const;

private:
    enum class State { ReadingHead, ReadingBody, Answering, Closed };

    void process();
    bool readHead();
    bool readBody();
    void answer(FakeAnswer answer);
    QByteArray head(const FakeAnswer& answer, bool chunked, qsizetype contentLength) const;
    void writePiece(FakeAnswer answer, qsizetype index);
    void finishAnswer();
    void closeConnection();
    void onDisconnected();

    FakeCloud* m_server;
    QPointer<QTcpSocket> m_socket;
    PendingCalls m_calls;
    State m_state = State::ReadingHead;
    QByteArray m_buffer;
    // The request being read.
    QByteArray m_method;
    QByteArray m_target;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    bool m_chunked = false;
    qsizetype m_contentLength = 0;
    bool m_closeAfterAnswer = false;
    // The answer being given is one that never comes.
    bool m_silent = false;
    // The request being answered, as an index into the server's record.
    qsizetype m_recordIndex = -1;
};

} // namespace quorvel::test
