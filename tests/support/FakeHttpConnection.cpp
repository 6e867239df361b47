/*
 * Parses HTTP/1.1 requests from one socket as a small state machine. It goes from ReadingHead to
 * ReadingBody to Answering, and back to ReadingHead after a complete answer unless the connection
 * must close. process() drives the states whenever bytes arrive, and readHead() and readBody()
 * return true only when another state can run at once. Answers are written from calls scheduled on
 * the clock through m_calls, so a delayed or streamed answer spans several calls, and cancelAll()
 * drops the calls still waiting. m_recordIndex names the request whose answer is still owed, so
 * only a client that leaves before then marks its request abandoned.
 */
#include "support/FakeHttpConnection.h"

#include "support/FakeCloud.h"

#include <QTcpSocket>

namespace quorvel::test {

namespace {

// A head with no blank line yet is answered 431 once the bytes seen exceed this size, for example
// 65537 bytes with no "\r\n\r\n".
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Statuses not listed here, such as 431, get the generic phrase "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Compares a comma-separated header value token by token, ignoring case and surrounding spaces.
// For example, "keep-alive, Upgrade" contains the token "upgrade".
bool hasToken(const QByteArray& value, QByteArrayView token) {
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The connection is parented to the server so that FakeCloud's destructor and answersHeldBack()
// can find it. The first process() call reads whatever the socket already holds, without waiting
// for readyRead.
FakeHttpConnection::FakeHttpConnection(FakeCloud* server, QTcpSocket* socket, Clock* clock)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
    , m_calls(clock) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &FakeHttpConnection::process);
    connect(socket, &QTcpSocket::disconnected, this, &FakeHttpConnection::onDisconnected);
    process();
}

// Scheduled calls capture this, so they are cancelled first. The socket is detached before abort()
// so that its disconnected signal never reaches onDisconnected during destruction.
FakeHttpConnection::~FakeHttpConnection() {
    m_calls.cancelAll();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Counts only while a recorded request is being answered and either a Silent answer has begun or
// scheduled calls (a delay or a stream piece) remain.
bool FakeHttpConnection::holdsAnswer() const {
    return m_socket && m_state == State::Answering && m_recordIndex >= 0 && (m_silent || !m_calls.isEmpty());
}

// Loops while a step reports progress. A step that needs more bytes, or one that starts an answer,
// returns false and ends the loop until readyRead or the queued call from finishAnswer().
void FakeHttpConnection::process() {
    while (m_socket && m_state != State::Closed) {
        if (m_state == State::ReadingHead) {
            if (!readHead())
                return;
        } else if (m_state == State::ReadingBody) {
            if (!readBody())
                return;
        } else {
            // Bytes that arrive while answering belong to the next request.
            m_buffer += m_socket->readAll();
            return;
        }
    }
}

bool FakeHttpConnection::readHead() {
    // Peek rather than read: a WebSocket upgrade must reach QWebSocketServer with its bytes intact.
    const QByteArray view = m_buffer + m_socket->peek(m_socket->bytesAvailable());
    // Without a blank line the head is incomplete. Nothing is consumed yet, so the next call sees
    // the same bytes plus any new ones.
    const qsizetype end = view.indexOf("\r\n\r\n");
    if (end < 0) {
        if (view.size() > kMaxHeadBytes) {
            m_closeAfterAnswer = true;
            answer(FakeAnswer::status(431, "request head too large"));
        }
        return false;
    }
    // Lines are split on \n and trimmed, so \r\n endings work. Header lines with nothing before
    // the colon are skipped.
    const QList<QByteArray> lines = view.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A request line that is not three words ending in an HTTP/1.x version gets a 400 and the
    // connection closes. Every buffered byte is discarded, since no later request could be framed
    // from them.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        m_buffer.clear();
        m_socket->readAll();
        m_closeAfterAnswer = true;
        m_state = State::Answering;
        answer(FakeAnswer::status(400, "malformed request line"));
        return false;
    }
    m_method = requestLine.at(0);
    m_target = requestLine.at(1);
    m_body.clear();

    // The path is the target up to the first '?', so "/ws?token=1" looks up "/ws".
    const QByteArray path =
        m_target.left(m_target.indexOf('?') < 0 ? m_target.size() : m_target.indexOf('?'));
    // An upgrade is handed off only when m_buffer is empty, because bytes already read out of the
    // socket would not reach QWebSocketServer. An endpoint with a refusal falls through and is
    // answered as plain HTTP in readBody().
    if (m_method == "GET" && hasToken(headerValue(m_headers, "Upgrade"), "websocket") && m_buffer.isEmpty()) {
        if (FakeWebSocketEndpoint* endpoint = m_server->webSocketEndpoint(path);
            endpoint && !endpoint->refusal()) {
            // The connection gives up the socket before upgrade() reparents it. It deletes itself
            // later because it is still running inside process().
            m_state = State::Closed;
            QTcpSocket* socket = m_socket;
            socket->disconnect(this);
            m_socket = nullptr;
            m_server->upgrade(socket, endpoint, RecordedRequest{m_method, m_target, m_headers, {}, false});
            deleteLater();
            return false;
        }
    }

    // Bytes are taken from the socket only now. Everything after the blank line (end + 4) stays in
    // m_buffer as the start of the body.
    m_buffer += m_socket->readAll();
    m_buffer.remove(0, end + 4);
    const QByteArray version = requestLine.at(2);
    const QByteArray connection = headerValue(m_headers, "Connection");
    // HTTP/1.0 closes unless keep-alive is requested, and any version closes on Connection: close.
    m_closeAfterAnswer =
        hasToken(connection, "close") || (version == "HTTP/1.0" && !hasToken(connection, "keep-alive"));
    m_chunked = hasToken(headerValue(m_headers, "Transfer-Encoding"), "chunked");
    // A missing or non-numeric Content-Length reads as 0, which gives the request an empty body.
    m_contentLength = m_chunked ? 0 : headerValue(m_headers, "Content-Length").toLongLong();
    m_state = State::ReadingBody;
    return true;
}

bool FakeHttpConnection::readBody() {
    m_buffer += m_socket->readAll();
    if (m_chunked) {
        // Consume whole chunks as they arrive; the last one is "0" followed by optional trailers.
        for (;;) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // The chunk size is the hex number before any ';' extension, so "1a;x=y" means 26
            // bytes.
            const qsizetype size = m_buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                m_state = State::Answering;
                m_closeAfterAnswer = true;
                answer(FakeAnswer::status(400, "malformed chunk"));
                return false;
            }
            if (size == 0) {
                // The size-0 line ends the body only once the blank line after the trailers has
                // arrived. Searching from lineEnd lets "0\r\n\r\n" match at once and removes 5
                // bytes.
                const qsizetype trailersEnd = m_buffer.indexOf("\r\n\r\n", lineEnd);
                if (trailersEnd < 0)
                    return false;
                m_buffer.remove(0, trailersEnd + 4);
                break;
            }
            // A chunk counts only when its size line, CRLF, data and trailing CRLF are all
            // present. For "5\r\nhello\r\n", lineEnd is 1, so 1+2+5+2 = 10 bytes are needed.
            if (m_buffer.size() < lineEnd + 2 + size + 2)
                return false;
            m_body += m_buffer.mid(lineEnd + 2, size);
            m_buffer.remove(0, lineEnd + 2 + size + 2);
        }
    } else {
        // Waits for the whole declared body. Bytes past it stay in m_buffer for the next request.
        if (m_buffer.size() < m_contentLength)
            return false;
        m_body = m_buffer.left(m_contentLength);
        m_buffer.remove(0, m_contentLength);
    }

    m_state = State::Answering;
    RecordedRequest request{m_method, m_target, m_headers, m_body, false};
    const QByteArray path = request.path();
    // An upgrade to an endpoint with a refusal is recorded on the endpoint, not in requests().
    // Setting m_recordIndex to -1 keeps holdsAnswer() and abandonment from counting it.
    if (headerValue(m_headers, "Upgrade").size() > 0) {
        if (FakeWebSocketEndpoint* endpoint = m_server->webSocketEndpoint(path);
            endpoint && endpoint->refusal()) {
            endpoint->recordUpgrade(request);
            m_recordIndex = -1;
            answer(*endpoint->refusal());
            return false;
        }
    }
    m_recordIndex = m_server->record(request);
    // The next request, if any, is read by the queued call that ends the answer.
    answer(m_server->answerFor(m_recordIndex));
    return false;
}

// Everything is written from a call scheduled after answer.delay, and the capture copies the
// answer. The m_socket check covers a socket that was destroyed in the meantime.
void FakeHttpConnection::answer(FakeAnswer answer) {
    m_state = State::Answering;
    m_calls.schedule(answer.delay, [this, answer]() {
        if (!m_socket)
            return;
        switch (answer.kind) {
        case FakeAnswer::Kind::Complete:
            // One write, so head and body leave in one segment and never wait on an ACK.
            m_socket->write(head(answer, false, answer.body.size()) + answer.body);
            finishAnswer();
            break;
        case FakeAnswer::Kind::CutMidBody:
            // The head announces the full Content-Length but only cutAfter bytes follow before the
            // close, so the client sees a truncated body that is not counted as abandoned.
            m_socket->write(head(answer, false, answer.body.size()) + answer.body.left(answer.cutAfter));
            m_recordIndex = -1;
            closeConnection();
            break;
        case FakeAnswer::Kind::Silent:
            // Nothing is written and the record index is kept, so holdsAnswer() counts this answer
            // and a client disconnect marks the request abandoned.
            m_silent = true;
            break;
        case FakeAnswer::Kind::CloseWithoutAnswer:
            m_recordIndex = -1;
            closeConnection();
            break;
        // The head is flushed before the first piece, so the client sees the status even when that
        // piece waits on a long delay.
        case FakeAnswer::Kind::Stream:
            m_socket->write(head(answer, true, 0));
            m_socket->flush();
            writePiece(answer, 0);
            break;
        case FakeAnswer::Kind::Raw:
            writePiece(answer, 0);
            break;
        }
    });
}

// A Content-Length already in the scripted headers is kept and none is added. Chunked answers get
// Transfer-Encoding instead. The Connection header follows what was decided for this request.
QByteArray FakeHttpConnection::head(const FakeAnswer& answer, bool chunked, qsizetype contentLength) const {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(answer.statusCode) + ' ' + reasonPhrase(answer.statusCode) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!headerValue(answer.headers, "Content-Length").size())
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += m_closeAfterAnswer ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    return head;
}

void FakeHttpConnection::writePiece(FakeAnswer answer, qsizetype index) {
    // A stream's pieces go out as chunks and end with the last chunk (or a cut); raw pieces go
    // out as given and the connection closes after them.
    const bool raw = answer.kind == FakeAnswer::Kind::Raw;
    if (index >= answer.pieces.size()) {
        if (raw || answer.cutAtEnd) {
            m_recordIndex = -1;
            closeConnection();
            return;
        }
        // The terminating zero-size chunk. A stream with cutAtEnd closes instead and leaves the
        // body unfinished.
        m_socket->write("0\r\n\r\n");
        finishAnswer();
        return;
    }
    const StreamPiece piece = answer.pieces.at(index);
    m_calls.schedule(piece.delay, [this, answer, index, piece, raw]() {
        if (!m_socket)
            return;
        // Empty stream pieces are skipped, because a zero-size chunk would end the chunked body
        // early.
        if (raw)
            m_socket->write(piece.bytes);
        else if (!piece.bytes.isEmpty())
            m_socket->write(QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n");
        m_socket->flush();
        // Each piece schedules the next, so delays add up. Pieces with delays of 10ms and 20ms are
        // written 10ms and 30ms after the head.
        writePiece(answer, index + 1);
    });
}

// The record index is cleared first, so a close that follows does not mark the request abandoned.
void FakeHttpConnection::finishAnswer() {
    m_recordIndex = -1;
    m_socket->flush();
    if (m_closeAfterAnswer) {
        closeConnection();
        return;
    }
    m_state = State::ReadingHead;
    // A queued call, not a loop: the answer may have been written from inside process().
    QMetaObject::invokeMethod(this, &FakeHttpConnection::process, Qt::QueuedConnection);
}

// Setting Closed stops process() from reading further. disconnectFromHost() lets written bytes
// drain before the socket closes, and the disconnected signal later deletes this connection
// through onDisconnected().
void FakeHttpConnection::closeConnection() {
    m_state = State::Closed;
    m_calls.cancelAll();
    if (m_socket)
        m_socket->disconnectFromHost();
}

// Marks the request abandoned only when its answer was still owed. Cut or withheld answers have
// already cleared the index.
void FakeHttpConnection::onDisconnected() {
    if (m_recordIndex >= 0)
        m_server->markAbandoned(m_recordIndex);
    m_recordIndex = -1;
    m_state = State::Closed;
    m_calls.cancelAll();
    deleteLater();
}

} // namespace quorvel::test
