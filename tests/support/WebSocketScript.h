#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace quorvel::test {

/// One frame a WebSocket client sent to FakeCloud.
struct WebSocketFrame {
    bool binary = false;
    QByteArray data;

    /// The frame parsed as a JSON object; empty when it is not one.
    QJsonObject json() const;
    /// The JSON member "type" (empty when absent).
    QString type() const;
};

/// One scripted step of FakeCloud's WebSocket side, run `delay` after the step before it.
struct WebSocketAction {
    enum class Kind { Text, Binary, Close, Drop };

    Kind kind = Kind::Text;
    QByteArray data;
    quint16 closeCode = 1000;
    QString closeReason;
    std::chrono::milliseconds delay{0};

    static WebSocketAction text(QByteArray utf8);
    /// A text frame of compact JSON.
    static WebSocketAction text(const QJsonObject& event);
    static WebSocketAction binary(QByteArray bytes);
    /// A close frame with `code`, then the connection ends.
    static WebSocketAction close(quint16 code = 1000, QString reason = {});
    /// Ends the TCP connection without a close frame (a lost connection).
    static WebSocketAction drop();

    WebSocketAction after(std::chrono::milliseconds wait) const;
};

} // namespace quorvel::test
