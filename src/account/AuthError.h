#pragma once

#include <QString>

#include <exception>

namespace quorvel {

/// Failures of the account service, each with its fixed English message (`what()` and
/// `message()`), shown to the user as they are.
class AuthError : public std::exception {
public:
    enum class Kind {
        networkError,    ///< transport failure: "Network error: " + the platform's description
        serverError,     ///< the backend refused: its message, or "Server error (<status>)."
        invalidResponse, ///< "Unexpected response from the server. Please try again."
        refreshFailed,   ///< "Your session has expired. Please sign in again."
    };

    static AuthError networkError(const QString& description);
    static AuthError serverError(const QString& message);
    static AuthError invalidResponse();
    static AuthError refreshFailed();

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    AuthError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace quorvel
