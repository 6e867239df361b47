/*
 * Builds a chat message with a fresh random id, stamped with the clock's current UTC time.
 */
#include "account/ChatMessage.h"

namespace quorvel {

ChatMessage ChatMessage::make(QString role, QString content, const Clock& clock) {
    return ChatMessage{QUuid::createUuid(), std::move(role), std::move(content), clock.currentDateTimeUtc()};
}

} // namespace quorvel
