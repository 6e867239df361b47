/*
 * The exception's what() text is the same fixed sentence that message() returns for clients to
 * show.
 */
#include "platform/net/SessionRenewalError.h"

namespace quorvel {

SessionRenewalError::SessionRenewalError()
    : std::runtime_error(message().toStdString()) {}

QString SessionRenewalError::message() {
    return QStringLiteral("Your session has expired. Please sign in again.");
}

} // namespace quorvel
