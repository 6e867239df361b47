/*
 * Builds the four kinds of account failure through named factories over one private constructor.
 * The constructor also keeps a UTF-8 copy of the message, so what() can return a pointer into it
 * for as long as the error lives.
 */
#include "account/AuthError.h"

namespace quorvel {

AuthError::AuthError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

AuthError AuthError::networkError(const QString& description) {
    return AuthError(Kind::networkError, QStringLiteral("Network error: ") + description);
}

AuthError AuthError::serverError(const QString& message) {
    return AuthError(Kind::serverError, message);
}

AuthError AuthError::invalidResponse() {
    return AuthError(Kind::invalidResponse,
                     QStringLiteral("Unexpected response from the server. Please try again."));
}

AuthError AuthError::refreshFailed() {
    return AuthError(Kind::refreshFailed, QStringLiteral("Your session has expired. Please sign in again."));
}

} // namespace quorvel
