/*
 * Builds the scripted FakeCloud answers. Most factories start from `status` and then set `kind`
 * and its fields. The chaining helpers copy the answer and change one field, so a base answer can
 * be reused unchanged.
 */
#include "support/FakeAnswer.h"

#include <QJsonDocument>

namespace quorvel::test {

FakeAnswer FakeAnswer::status(int code, QByteArray body, QByteArray contentType) {
    FakeAnswer answer;
    answer.statusCode = code;
    answer.body = std::move(body);
    // An empty content type adds no header, which is how `redirect` gets an answer without
    // Content-Type.
    if (!contentType.isEmpty())
        answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", std::move(contentType)));
    return answer;
}

FakeAnswer FakeAnswer::json(int code, const QJsonObject& body) {
    return status(code, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
}

FakeAnswer FakeAnswer::rawJson(int code, QByteArray body) {
    return status(code, std::move(body), "application/json");
}

FakeAnswer FakeAnswer::cutMidBody(int code, QByteArray body, qsizetype sentBytes) {
    // The whole body is kept so its full length is announced, while only `cutAfter` bytes of it go
    // out.
    FakeAnswer answer = status(code, std::move(body), "application/octet-stream");
    answer.kind = Kind::CutMidBody;
    answer.cutAfter = sentBytes;
    return answer;
}

FakeAnswer FakeAnswer::silence() {
    FakeAnswer answer;
    answer.kind = Kind::Silent;
    return answer;
}

FakeAnswer FakeAnswer::closeWithoutAnswer() {
    FakeAnswer answer;
    answer.kind = Kind::CloseWithoutAnswer;
    return answer;
}

FakeAnswer FakeAnswer::stream(int code, QList<StreamPiece> pieces, QByteArray contentType) {
    // The body stays empty, and the data travels in `pieces`.
    FakeAnswer answer = status(code, {}, std::move(contentType));
    answer.kind = Kind::Stream;
    answer.pieces = std::move(pieces);
    answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-cache"));
    return answer;
}

// Each payload becomes "data: <payload>\n\n", and every piece waits `interval` after the one
// before; two payloads at 50ms go out 50ms and 100ms after the head.
FakeAnswer FakeAnswer::sse(const QList<QByteArray>& payloads, std::chrono::milliseconds interval) {
    QList<StreamPiece> pieces;
    for (const QByteArray& payload : payloads)
        pieces.append({interval, "data: " + payload + "\n\n"});
    return stream(200, std::move(pieces));
}

FakeAnswer FakeAnswer::raw(QList<StreamPiece> pieces) {
    FakeAnswer answer;
    // No status or headers are set, since the pieces are written as they stand.
    answer.kind = Kind::Raw;
    answer.pieces = std::move(pieces);
    return answer;
}

FakeAnswer FakeAnswer::redirect(int code, QByteArray location) {
    // An empty body with no Content-Type, plus a Location header.
    return status(code, {}, {}).withHeader("Location", std::move(location));
}

// The copy leaves `*this` as it was.
FakeAnswer FakeAnswer::after(std::chrono::milliseconds wait) const {
    FakeAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

FakeAnswer FakeAnswer::withHeader(QByteArray name, QByteArray value) const {
    FakeAnswer answer = *this;
    answer.headers.append(std::pair(std::move(name), std::move(value)));
    return answer;
}

FakeAnswer FakeAnswer::thenCut() const {
    FakeAnswer answer = *this;
    answer.cutAtEnd = true;
    return answer;
}

} // namespace quorvel::test
