#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel {

/// Why a language-model request failed. Thrown by `OpenAIChatClient::complete` and passed on
/// unchanged by the clean-up and the command processor. `what()` is the fixed English message of
/// the case (UTF-8).
class TextProcessingError : public std::exception {
public:
    enum class Kind {
        networkError,    ///< "Network error: " + the underlying failure's description
        apiError,        ///< "API error (<status>): " + the answer's body
        apiKeyMissing,   ///< "API key is not configured."
        invalidResponse, ///< "Invalid response from API."
        emptyResponse,   ///< "API returned an empty response."
        upgradeRequired, ///< "Please update Quorvel to the latest version."
        sessionExpired,  ///< the signed-in session's token could not be renewed
    };

    /// The transfer failed (no connection, time-out, unreadable answer); `description` says how.
    static TextProcessingError networkError(const QString& description);
    /// The service answered with a status outside 200 to 299 (426 excepted).
    static TextProcessingError apiError(int statusCode, const QString& body);
    static TextProcessingError apiKeyMissing();
    static TextProcessingError invalidResponse();
    static TextProcessingError emptyResponse();
    static TextProcessingError upgradeRequired();
    static TextProcessingError sessionExpired();

    Kind kind() const { return m_kind; }
    /// apiError: the HTTP status; 0 otherwise.
    int statusCode() const { return m_statusCode; }
    /// apiError: the answer's body; networkError: the underlying description; empty otherwise.
    QString detail() const { return m_detail; }
    /// The case's message.
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    TextProcessingError(Kind kind, int statusCode, QString detail);

    Kind m_kind;
    int m_statusCode = 0;
    QString m_detail;
    QByteArray m_what;
};

} // namespace quorvel
