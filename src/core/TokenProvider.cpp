#include "core/TokenProvider.h"

#include "account/AuthService.h"
#include "platform/AppConfiguration.h"
#include "platform/net/SessionRenewalError.h"

#include <QPointer>

namespace quorvel {

namespace {

// A free coroutine with by-value parameters, so nothing it uses lives in the caller's lambda.
QCoro::Task<std::optional<QString>> provideToken(std::function<std::optional<QString>()> apiKey,
                                                 QPointer<AuthService> session) {
    if (const std::optional<QString> key = apiKey())
        co_return key;
    if (!session)
        co_return std::nullopt;
    co_await session->waitUntilLoaded();
    if (!session)
        co_return std::nullopt;
    // Signed in before the question and no token after it: the renewal failed (or was refused
    // and signed the user out). That is not a missing key, and the user must hear the difference.
    const bool signedIn = session->isAuthenticated();
    const std::optional<QString> token = co_await session->validAccessToken();
    if (signedIn && (!token || token->isEmpty()))
        throw SessionRenewalError();
    co_return token;
}

} // namespace

OpenAIChatClient::TokenProvider makeTokenProvider(std::function<std::optional<QString>()> apiKey,
                                                  AuthService* auth) {
    if (!apiKey)
        apiKey = [] { return AppConfiguration::configuredAPIKey(); };
    QPointer<AuthService> session(auth);
    return [apiKey, session]() { return provideToken(apiKey, session); };
}

} // namespace quorvel
