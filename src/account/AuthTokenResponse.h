#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

/// The body of every successful sign-up, sign-in and renewal answer of the backend:
/// {"access_token": "...", "refresh_token": "...", "user": {"email": "..."}}.
struct AuthTokenResponse {
    QString accessToken;
    QString refreshToken;
    /// "user"."email"; nothing when "user" or "email" is absent or null.
    std::optional<QString> email;

    /// The decoded body, or nothing when it is not a JSON object, a token is missing or not a
    /// string, "user" is neither an object nor null, or "email" is neither a string nor null.
    /// Other members are ignored.
    static std::optional<AuthTokenResponse> decode(const QByteArray& body);
};

} // namespace quorvel
