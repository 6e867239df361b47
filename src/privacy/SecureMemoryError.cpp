/*
 * Builds the fixed message from the kind and code once, at construction, so `what()` returns a
 * pointer into a stored string.
 */
#include "privacy/SecureMemoryError.h"

namespace quorvel {

SecureMemoryError::SecureMemoryError(Kind kind, std::int32_t code)
    : m_kind(kind)
    , m_code(code) {
    switch (kind) {
    case Kind::randomBytesGenerationFailed:
        m_message = "SecRandomCopyBytes failed with status " + std::to_string(code) + ".";
        break;
    case Kind::mlockFailed:
        m_message = "mlock failed with errno " + std::to_string(code) + ".";
        break;
    }
}

} // namespace quorvel
