#pragma once

#include "base/CancelToken.h"
#include "platform/net/CloudEndpoint.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace quorvel {

class AuditLogger;

/// Sends one chat-completions request (a system and a user message) to the language model and
/// returns the text of the first choice. The clean-up and the command processor each own one.
///
///     OpenAIChatClient client(tokenProvider, /*useProxy=*/!AppConfiguration::configuredAPIKey());
///     const QString reply = co_await client.complete(system, user, 4096, 0.0, token);
///
/// Direct mode posts to the OpenAI API ("/v1/chat/completions" under `Options::openAIBaseURL`)
/// with the developer key; proxy mode posts to "api/chat" under the backend base URL with the
/// signed-in session's token and an "X-App-Version" header. Either way the request asks that
/// nothing be stored ("store": false, "Cache-Control: no-store") and every request writes an
/// aiProcessingRequested audit entry before it is sent, and an aiProcessingReceived entry plus a
/// "[PERF] AI cleanup: " line after a good reply. Neither the texts nor the credential are ever
/// logged or audited.
///
/// The client keeps no state between requests, so both owners may run requests at once. Main
/// thread (the network I/O is asynchronous; nothing blocks).
class OpenAIChatClient final {
public:
    /// Yields the bearer credential for each request (the developer key, or the session's access
    /// token); nothing, or an empty text, when neither is available.
    using TokenProvider = CloudEndpoint::TokenProvider;

    /// The model asked for every request.
    static inline const QString model = QStringLiteral("gpt-4o-mini");

    /// The time-out, service roots, version text and clock of `CloudEndpoint::Options`, plus:
    struct Options : CloudEndpoint::Options {
        /// Receives the request and reply entries; the process-wide logger when null.
        AuditLogger* audit = nullptr;

        static Options defaults() { return {}; }
    };

    OpenAIChatClient(TokenProvider tokenProvider, bool useProxy, Options options = Options::defaults());

    bool useProxy() const { return m_endpoint.useProxy(); }
    /// Where requests go: "<backend base>/api/chat" with the proxy, else
    /// "<OpenAI base>/v1/chat/completions".
    QUrl endpoint() const { return m_endpoint.url(); }

    /// The first choice's message content, exactly as the model returned it (blanks included).
    ///
    /// Throws `TextProcessingError`:
    /// - apiKeyMissing when the token provider yields nothing or an empty text (nothing is sent,
    ///   nothing is audited); sessionExpired when the signed-in session could not be renewed;
    /// - upgradeRequired for status 426; apiError for any other status outside 200 to 299, with
    ///   what a person can read of the body (see `ApiErrorText`: the error's own message, a short
    ///   plain text, else the status's name; never markup or JSON);
    /// - networkError when no complete answer arrived (no connection, the time-out, a lost
    ///   connection) or the body is not JSON;
    /// - invalidResponse when the JSON lacks a string choices[0].message.content;
    /// - emptyResponse when that content is empty.
    /// Throws `std::invalid_argument` for a temperature that JSON can't carry (NaN, infinity),
    /// before anything is sent. Throws `Cancelled` when `token` is cancelled: the transfer is
    /// aborted at once and no aiProcessingReceived entry is written. Nothing is retried.
    QCoro::Task<QString> complete(QString system, QString user, int maxTokens, double temperature,
                                  CancelToken token = {}) const;

    /// The JSON body of a request: "model", "max_tokens", "temperature", "store" (false) and the
    /// two messages.
    static QByteArray requestBody(const QString& system, const QString& user, int maxTokens,
                                  double temperature);

private:
    TokenProvider m_tokenProvider;
    CloudEndpoint m_endpoint;
    AuditLogger* m_audit;
};

} // namespace quorvel
