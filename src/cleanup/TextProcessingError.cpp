/*
 * Builds the failure values that chat requests throw. Each named factory fills a kind, a status
 * code and a detail through the one private constructor, and `message` turns those three back into
 * fixed English text, which the constructor also keeps as UTF-8 for `what()`.
 */
#include "cleanup/TextProcessingError.h"

#include "platform/net/SessionRenewalError.h"

namespace quorvel {

TextProcessingError::TextProcessingError(Kind kind, int statusCode, QString detail)
    : m_kind(kind)
    , m_statusCode(statusCode)
    , m_detail(std::move(detail)) {
    // Runs in the body, after all three fields are set, because `message` reads them; the stored
    // bytes keep `what()` valid for the error's lifetime.
    m_what = message().toUtf8();
}

TextProcessingError TextProcessingError::networkError(const QString& description) {
    return TextProcessingError(Kind::networkError, 0, description);
}

TextProcessingError TextProcessingError::apiError(int statusCode, const QString& body) {
    return TextProcessingError(Kind::apiError, statusCode, body);
}

TextProcessingError TextProcessingError::apiKeyMissing() {
    return TextProcessingError(Kind::apiKeyMissing, 0, {});
}

TextProcessingError TextProcessingError::invalidResponse() {
    return TextProcessingError(Kind::invalidResponse, 0, {});
}

TextProcessingError TextProcessingError::emptyResponse() {
    return TextProcessingError(Kind::emptyResponse, 0, {});
}

TextProcessingError TextProcessingError::upgradeRequired() {
    return TextProcessingError(Kind::upgradeRequired, 0, {});
}

TextProcessingError TextProcessingError::sessionExpired() {
    return TextProcessingError(Kind::sessionExpired, 0, {});
}

QString TextProcessingError::message() const {
    switch (m_kind) {
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_detail;
    case Kind::apiError:
        // For example, apiError(503, "busy") reads "API error (503): busy".
        return QStringLiteral("API error (%1): ").arg(m_statusCode) + m_detail;
    case Kind::apiKeyMissing:
        return QStringLiteral("API key is not configured.");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from API.");
    case Kind::emptyResponse:
        return QStringLiteral("API returned an empty response.");
    case Kind::upgradeRequired:
        return QStringLiteral("Please update Quorvel to the latest version.");
    case Kind::sessionExpired:
        // This case takes the session-renewal error's wording.
        return SessionRenewalError::message();
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

} // namespace quorvel
