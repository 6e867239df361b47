/*
 * Builds scripted WebSocket steps and reads back the frames a client sent. Each factory starts
 * from the defaults (a text frame, close code 1000, no delay) and sets only its kind and payload.
 * after() returns a copy with a new delay, so the same step can be reused at other times.
 */
#include "support/WebSocketScript.h"

#include <QJsonDocument>

namespace quorvel::test {

QJsonObject WebSocketFrame::json() const {
    // fromJson yields a null document for invalid JSON or a non-object, and object() of that is
    // empty, so type() then returns an empty string.
    return QJsonDocument::fromJson(data).object();
}

QString WebSocketFrame::type() const {
    return json().value(QStringLiteral("type")).toString();
}

WebSocketAction WebSocketAction::text(QByteArray utf8) {
    WebSocketAction action;
    action.data = std::move(utf8);
    return action;
}

WebSocketAction WebSocketAction::text(const QJsonObject& event) {
    return text(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

WebSocketAction WebSocketAction::binary(QByteArray bytes) {
    WebSocketAction action;
    action.kind = Kind::Binary;
    action.data = std::move(bytes);
    return action;
}

WebSocketAction WebSocketAction::close(quint16 code, QString reason) {
    WebSocketAction action;
    action.kind = Kind::Close;
    action.closeCode = code;
    action.closeReason = std::move(reason);
    return action;
}

WebSocketAction WebSocketAction::drop() {
    WebSocketAction action;
    action.kind = Kind::Drop;
    return action;
}

WebSocketAction WebSocketAction::after(std::chrono::milliseconds wait) const {
    WebSocketAction action = *this;
    action.delay = wait;
    return action;
}

} // namespace quorvel::test
