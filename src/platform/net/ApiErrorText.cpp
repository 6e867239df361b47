/*
 * Turns an HTTP error answer into one short readable reason. `of` tries the JSON error message
 * first, then the body as a short plain text decoded as strict UTF-8. Failing both, it uses the
 * name `statusName` knows for the status, or "Unknown error". Each candidate has its white space
 * collapsed, and an empty one counts as absent.
 */
#include "platform/net/ApiErrorText.h"

#include "platform/net/Utf8.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace quorvel {

namespace {

// `toString` yields an empty text for anything that is not a JSON string, so numbers, objects and
// blank strings all come back as nothing. A string such as "  Invalid\n key " becomes "Invalid
// key".
std::optional<QString> readable(const QJsonValue& value) {
    const QString text = value.toString().simplified();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The message of an OpenAI-style error body (also the plainer {"error": "..."} and
// {"message": "..."} that proxies send).
std::optional<QString> jsonMessage(QByteArrayView body) {
    // A body that is not JSON gives a null document, which fails `isObject`, so plain text and
    // HTML fall through to the caller's next step.
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    // The nested form is tried first. An "error" object without a usable "message" makes
    // `readable(error)` below empty too, so the top-level "message" is the last chance.
    if (error.isObject()) {
        if (auto message = readable(error.toObject().value(QStringLiteral("message"))))
            return message;
    }
    if (auto message = readable(error))
        return message;
    return readable(object.value(QStringLiteral("message")));
}

} // namespace

QString ApiErrorText::of(int statusCode, QByteArrayView body) {
    if (auto message = jsonMessage(body))
        return *message;
    // A body that is not valid UTF-8 leaves `plain` empty and goes straight to the status name.
    const std::optional<QString> text = decodeUtf8Strict(body);
    const QString plain = text ? text->simplified() : QString();
    // Only the first character after collapsing is checked. So "<html>..." or `{"detail": "x"}`
    // (JSON in no form `jsonMessage` knows) is treated as data, not a reason.
    const bool looksLikeData = plain.startsWith(QLatin1Char('<')) || plain.startsWith(QLatin1Char('{')) ||
                               plain.startsWith(QLatin1Char('['));
    // The length is counted in QString units. A 201-unit text is taken as too long, and the status
    // name is used instead.
    if (!plain.isEmpty() && !looksLikeData && plain.size() <= maxPlainLength)
        return plain;
    // For example, status 502 with an HTML page gives "Bad Gateway", and status 418 with an empty
    // body gives "Unknown error".
    const QString name = statusName(statusCode);
    return name.isEmpty() ? QStringLiteral("Unknown error") : name;
}

QString ApiErrorText::statusName(int statusCode) {
    switch (statusCode) {
    case 300:
        return QStringLiteral("Multiple Choices");
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 422:
        return QStringLiteral("Unprocessable Entity");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return QString();
    }
}

} // namespace quorvel
