#pragma once

#include "account/AuthService.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quorvel::test {

/// A JSON Web Token whose payload is `payload` (header and signature are fixed placeholders).
inline QString tokenWithPayload(const QJsonObject& payload) {
    const QByteArray encoded = QJsonDocument(payload)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(encoded) +
           QStringLiteral(".c2lnbmF0dXJl");
}

/// A token expiring at `exp` (seconds since 1970); `tag` tells tokens apart.
inline QString tokenExpiringAt(double exp, const QString& tag = QStringLiteral("t")) {
    return tokenWithPayload({{QStringLiteral("exp"), exp}, {QStringLiteral("sub"), tag}});
}

/// The outcome of a `validAccessToken()` started and left running.
struct TokenCall {
    bool done = false;
    std::optional<QString> token;
};

inline QCoro::Task<> collectToken(QCoro::Task<std::optional<QString>> task, std::shared_ptr<TokenCall> into) {
    into->token = co_await std::move(task);
    into->done = true;
}

inline std::shared_ptr<TokenCall> startTokenCall(AuthService& auth) {
    auto call = std::make_shared<TokenCall>();
    collectToken(auth.validAccessToken(), call);
    return call;
}

/// The outcome of a sign-in or sign-up started and left running: nothing, or the error's message.
struct SignInCall {
    bool done = false;
    std::optional<QString> error;
};

inline QCoro::Task<> collectSignIn(QCoro::Task<> task, std::shared_ptr<SignInCall> into) {
    try {
        co_await std::move(task);
    } catch (const AuthError& error) {
        into->error = error.message();
    } catch (const std::exception& error) {
        into->error = QStringLiteral("unexpected: ") + QString::fromUtf8(error.what());
    }
    into->done = true;
}

inline std::shared_ptr<SignInCall> startSignIn(QCoro::Task<> task) {
    auto call = std::make_shared<SignInCall>();
    collectSignIn(std::move(task), call);
    return call;
}

template <typename Call> bool finishes(const std::shared_ptr<Call>& call, int timeoutMs = 5000) {
    return QTest::qWaitFor([&]() { return call->done; }, timeoutMs);
}

} // namespace quorvel::test
