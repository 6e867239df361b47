#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace quorvel {

/// One message of the support conversation, identified by `id`. Only `content` changes: an
/// answer grows while it streams.
struct ChatMessage {
    static inline const QString userRole = QStringLiteral("user");
    static inline const QString assistantRole = QStringLiteral("assistant");

    QUuid id;
    /// "user" for the user's messages; "assistant" for the greeting and the answers.
    QString role;
    QString content;
    /// Moment of creation; kept, not shown.
    QDateTime timestamp;

    bool isFromUser() const { return role == userRole; }

    /// A message with a new random id, created now on `clock`.
    static ChatMessage make(QString role, QString content, const Clock& clock);

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

} // namespace quorvel
