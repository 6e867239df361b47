#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel {

/// The speech engines' errors, each with its fixed English message (`message()`, also `what()`
/// in UTF-8), which the dictation controller shows to the user.
///
///     throw TranscriptionError::apiError(reply->statusCode, body);
///     catch (const TranscriptionError& e) { errorMessage = e.message(); }
class TranscriptionError : public std::exception {
public:
    enum class Code {
        networkError,      ///< a lower layer failed; carries its description
        apiError,          ///< the service answered with an error status and body
        noAudioFile,       ///< no recording to transcribe
        apiKeyMissing,     ///< no key or token to authorize the request
        invalidResponse,   ///< the answer could not be used
        engineUnavailable, ///< the engine cannot be used now
        timeout,           ///< no transcript in time
        upgradeRequired,   ///< the backend requires a newer application
        sessionExpired,    ///< the signed-in session's token could not be renewed
    };

    /// "Network error: " followed by `underlyingDescription`.
    static TranscriptionError networkError(const QString& underlyingDescription);
    /// "API error (<status>): <body>".
    static TranscriptionError apiError(int statusCode, const QString& body);
    static TranscriptionError noAudioFile();
    static TranscriptionError apiKeyMissing();
    static TranscriptionError invalidResponse();
    static TranscriptionError engineUnavailable();
    /// `engineUnavailable` that says why in `reason`, shown in place of the general message.
    static TranscriptionError engineUnavailable(const QString& reason);
    static TranscriptionError timeout();
    static TranscriptionError upgradeRequired();
    static TranscriptionError sessionExpired();

    Code code() const { return m_code; }
    /// The HTTP status of `apiError`; 0 for other cases.
    int statusCode() const { return m_statusCode; }
    /// The body of `apiError`, the underlying description of `networkError`, the reason of
    /// `engineUnavailable`; empty otherwise.
    const QString& detail() const { return m_detail; }

    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    TranscriptionError(Code code, int statusCode, QString detail);

    Code m_code;
    int m_statusCode;
    QString m_detail;
    QByteArray m_what;
};

} // namespace quorvel
