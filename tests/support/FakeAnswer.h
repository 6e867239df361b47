#pragma once

#include "support/RecordedRequest.h"

#include <QJsonObject>

#include <chrono>

namespace quorvel::test {

/// One piece of a streamed answer: written as one HTTP chunk `delay` after the previous piece.
struct StreamPiece {
    std::chrono::milliseconds delay{0};
    QByteArray bytes;
};

/// A scripted HTTP answer of FakeCloud. Build one with the static helpers and adjust it with the
/// chaining helpers, which return a changed copy:
///
///     FakeAnswer::json(200, {{"ok", true}}).after(2s).withHeader("Retry-After", "1")
///     FakeAnswer::sse({R"({"choices":[{"delta":{"content":"Hel"}}]})", "[DONE]"}, 50ms)
///
/// Delays run on the clock FakeCloud was given, so a VirtualClock's `advance` releases them.
struct FakeAnswer {
    enum class Kind {
        Complete,           ///< status, headers and the whole body with its Content-Length
        CutMidBody,         ///< announces the whole body's length, sends `cutAfter` bytes, closes
        Silent,             ///< reads the request and never answers; the connection stays open
        CloseWithoutAnswer, ///< closes the connection as soon as the request has arrived
        Stream,             ///< chunked transfer, `pieces` written one by one with their delays
        Raw,                ///< `pieces` written as they stand, then the connection closes
    };

    Kind kind = Kind::Complete;
    int statusCode = 200;
    HeaderList headers;
    QByteArray body;
    /// Wait before anything of the answer is written.
    std::chrono::milliseconds delay{0};
    /// CutMidBody: how many bytes of `body` go out before the connection closes.
    qsizetype cutAfter = 0;
    /// Stream: the chunks, and whether the stream ends with a cut instead of its last chunk.
    QList<StreamPiece> pieces;
    bool cutAtEnd = false;

    /// A complete answer with a body of the given content type (none for an empty type).
    static FakeAnswer status(int code, QByteArray body = {},
                             QByteArray contentType = "text/plain; charset=utf-8");
    /// A complete answer with a compact JSON body and "Content-Type: application/json".
    static FakeAnswer json(int code, const QJsonObject& body);
    /// A complete answer whose body is the given bytes, labelled "application/json".
    static FakeAnswer rawJson(int code, QByteArray body);
    /// Announces `body` in full, writes its first `sentBytes` bytes and closes the connection.
    static FakeAnswer cutMidBody(int code, QByteArray body, qsizetype sentBytes);
    static FakeAnswer silence();
    static FakeAnswer closeWithoutAnswer();
    /// A chunked answer of `code` written piece by piece.
    static FakeAnswer stream(int code, QList<StreamPiece> pieces,
                             QByteArray contentType = "text/event-stream");
    /// A server-sent-event stream of 200: one "data: <payload>\n\n" piece per payload, each
    /// `interval` after the one before (the first `interval` after the head).
    static FakeAnswer sse(const QList<QByteArray>& payloads, std::chrono::milliseconds interval = {});
    /// Bytes that are not (or not yet) an HTTP answer: each piece written as it stands, `delay`
    /// after the one before; the connection closes after the last. For handshakes cut short,
    /// malformed or trickled.
    static FakeAnswer raw(QList<StreamPiece> pieces);
    /// A redirect of `code` to `location`.
    static FakeAnswer redirect(int code, QByteArray location);

    FakeAnswer after(std::chrono::milliseconds wait) const;
    FakeAnswer withHeader(QByteArray name, QByteArray value) const;
    /// Stream: ends with a cut (connection closed, no final chunk) after the last piece.
    FakeAnswer thenCut() const;
};

} // namespace quorvel::test
