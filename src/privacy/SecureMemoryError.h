#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace quorvel {

/// Failures of the secure-memory helpers, each with its fixed English message.
class SecureMemoryError final : public std::exception {
public:
    enum class Kind {
        randomBytesGenerationFailed, ///< the system's random generator failed; `code` = its status
        mlockFailed,                 ///< locking memory failed; `code` = errno
    };

    SecureMemoryError(Kind kind, std::int32_t code);

    Kind kind() const { return m_kind; }
    std::int32_t code() const { return m_code; }
    /// "SecRandomCopyBytes failed with status <code>." or "mlock failed with errno <code>."
    QString message() const { return QString::fromStdString(m_message); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    Kind m_kind;
    std::int32_t m_code;
    std::string m_message;
};

} // namespace quorvel
