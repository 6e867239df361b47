/*
 * Builds the transcription errors and renders the message shown to the user. Each named factory
 * fixes the code and fills only the fields that code's message reads, with the status left at 0
 * otherwise. The constructor caches the message as UTF-8 in m_what.
 */
#include "speech/engines/TranscriptionError.h"

#include "platform/net/SessionRenewalError.h"

namespace quorvel {

TranscriptionError::TranscriptionError(Code code, int statusCode, QString detail)
    : m_code(code)
    , m_statusCode(statusCode)
    , m_detail(std::move(detail)) {
    // Rendered last, once the code, status and detail it reads are all set.
    m_what = message().toUtf8();
}

// The description is the detail: "Connection refused" gives "Network error: Connection refused".
TranscriptionError TranscriptionError::networkError(const QString& underlyingDescription) {
    return TranscriptionError(Code::networkError, 0, underlyingDescription);
}

// Keeps the service's status and body: 401 with "bad key" renders as "API error (401): bad key".
TranscriptionError TranscriptionError::apiError(int statusCode, const QString& body) {
    return TranscriptionError(Code::apiError, statusCode, body);
}

TranscriptionError TranscriptionError::noAudioFile() {
    return TranscriptionError(Code::noAudioFile, 0, {});
}
TranscriptionError TranscriptionError::apiKeyMissing() {
    return TranscriptionError(Code::apiKeyMissing, 0, {});
}
TranscriptionError TranscriptionError::invalidResponse() {
    return TranscriptionError(Code::invalidResponse, 0, {});
}
TranscriptionError TranscriptionError::engineUnavailable() {
    return TranscriptionError(Code::engineUnavailable, 0, {});
}
// A non-empty reason replaces the generic text entirely. An empty one falls back to it, as the
// overload without a reason does.
TranscriptionError TranscriptionError::engineUnavailable(const QString& reason) {
    return TranscriptionError(Code::engineUnavailable, 0, reason);
}
TranscriptionError TranscriptionError::timeout() {
    return TranscriptionError(Code::timeout, 0, {});
}
TranscriptionError TranscriptionError::upgradeRequired() {
    return TranscriptionError(Code::upgradeRequired, 0, {});
}
TranscriptionError TranscriptionError::sessionExpired() {
    return TranscriptionError(Code::sessionExpired, 0, {});
}

QString TranscriptionError::message() const {
    switch (m_code) {
    case Code::networkError:
        return QStringLiteral("Network error: ") + m_detail;
    case Code::apiError:
        return QStringLiteral("API error (") + QString::number(m_statusCode) + QStringLiteral("): ") +
               m_detail;
    case Code::noAudioFile:
        return QStringLiteral("No audio file found for transcription.");
    case Code::apiKeyMissing:
        return QStringLiteral("API key is not configured.");
    case Code::invalidResponse:
        return QStringLiteral("Invalid response from transcription service.");
    case Code::engineUnavailable:
        return m_detail.isEmpty() ? QStringLiteral("Transcription engine is not available.") : m_detail;
    case Code::timeout:
        return QStringLiteral("Transcription timed out.");
    case Code::upgradeRequired:
        return QStringLiteral("Please update Quorvel to the latest version.");
    case Code::sessionExpired:
        // The wording is taken from SessionRenewalError, so this error reads the same as a failed
        // renewal does.
        return SessionRenewalError::message();
    }
    return QString();
}

} // namespace quorvel
