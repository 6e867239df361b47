/*
 * Turns a backend token answer into an AuthTokenResponse and rejects any body whose shape does not
 * match. Both tokens must be strings, and "user" and its "email" may only be absent, null or of
 * the right type; any other member is ignored.
 */
#include "account/AuthTokenResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

std::optional<AuthTokenResponse> AuthTokenResponse::decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    if (!access.isString() || !refresh.isString())
        return std::nullopt;

    AuthTokenResponse response{access.toString(), refresh.toString(), std::nullopt};
    const QJsonValue user = object.value(QStringLiteral("user"));
    // An answer without "user", or with null there, still gives both tokens; for example
    // {"access_token":"a","refresh_token":"r"} decodes with no e-mail.
    if (user.isUndefined() || user.isNull())
        return response;
    if (!user.isObject())
        return std::nullopt;
    const QJsonValue email = user.toObject().value(QStringLiteral("email"));
    if (email.isString())
        response.email = email.toString();
    else if (!email.isUndefined() && !email.isNull())
        return std::nullopt;
    return response;
}

} // namespace quorvel
