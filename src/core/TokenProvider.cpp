#include "core/TokenProvider.h"

#include "account/AuthService.h"
#include "platform/AppConfiguration.h"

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
    const std::optional<QString> token = co_await session->validAccessToken();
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
