/*
 * Stores the failure's kind and description; what() gives the same description as standard text.
 */
#include "platform/net/NetworkError.h"

namespace quorvel {

NetworkError::NetworkError(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_description(description) {}

} // namespace quorvel
