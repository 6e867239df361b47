#pragma once

#include "cleanup/OpenAIChatClient.h"

#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

class AuthService;

/// The bearer credential handed to every cloud client: the developer key when one is configured
/// (looked up again on every call), otherwise the signed-in session's access token, or nothing
/// when nobody is signed in. A signed-in session whose token could not be renewed throws
/// `SessionRenewalError`.
/// `apiKey` defaults to `AppConfiguration::configuredAPIKey`; `auth` may be null (nobody can sign
/// in) and must outlive the provider. Main thread.
OpenAIChatClient::TokenProvider makeTokenProvider(std::function<std::optional<QString>()> apiKey,
                                                  AuthService* auth);

} // namespace quorvel
