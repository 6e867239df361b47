/*
 * Posts the user's access token to the backend's ephemeral-token URL and returns the token it
 * hands back, turning each failure into a typed error. The request carries the bearer credential,
 * a JSON content type and the app version. A PerfTimer records the round trip together with its
 * HTTP status. The body is parsed once into two results: whether it was a JSON object, and whether
 * it held a token. Only the token's length reaches the log.
 */
#include "speech/engines/RealtimeTokenClient.h"

#include "base/PerfTimer.h"
#include "platform/AppConfiguration.h"
#include "platform/net/HttpClient.h"
#include "speech/engines/RealtimeLog.h"
#include "speech/engines/RealtimeProtocol.h"
#include "speech/engines/TranscriptionError.h"

namespace quorvel {

RealtimeTokenClient::RealtimeTokenClient(QUrl backendBaseURL, Clock* clock, std::chrono::milliseconds timeout)
    : m_backendBaseURL(std::move(backendBaseURL))
    , m_clock(clock)
    , m_timeout(timeout) {}

// Both arguments are taken by value, so they live in the coroutine frame across the suspension at
// the send.
QCoro::Task<QString> RealtimeTokenClient::fetchEphemeralToken(QString authToken, CancelToken cancel) const {
    HttpRequest request;
    request.method = "POST";
    request.url = RealtimeProtocol::ephemeralTokenURL(m_backendBaseURL);
    request.timeout = m_timeout;
    request.setHeader("Authorization", "Bearer " + authToken.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-App-Version", AppConfiguration::appVersionString().toUtf8());

    const PerfTimer timer(m_clock);
    const HttpClient http(m_clock);
    const HttpResponse response = co_await http.send(std::move(request), cancel);
    timer.step(QStringLiteral("Ephemeral token"),
               QStringLiteral("HTTP ") + QString::number(response.statusCode));

    // Checked before isSuccess. A 426 lies outside 2xx and would otherwise be reported as
    // apiKeyMissing instead of asking for an upgrade.
    if (response.statusCode == 426) {
        realtimeLog().error(QStringLiteral("App version too old, upgrade required"));
        throw TranscriptionError::upgradeRequired();
    }
    if (!response.isSuccess()) {
        realtimeLog().error(
            QStringLiteral("Ephemeral token request failed (HTTP %1)").arg(response.statusCode));
        throw TranscriptionError::apiKeyMissing();
    }
    // ephemeralToken reports through this flag whether the body parsed as a JSON object. A
    // malformed body and an object without a token therefore get separate log lines, although both
    // throw invalidResponse.
    bool isJsonObject = false;
    const std::optional<QString> token = RealtimeProtocol::ephemeralToken(response.body, &isJsonObject);
    if (!isJsonObject) {
        realtimeLog().error(QStringLiteral("Ephemeral token response is not valid JSON"));
        throw TranscriptionError::invalidResponse();
    }
    if (!token) {
        realtimeLog().error(QStringLiteral("Ephemeral token response missing token value"));
        throw TranscriptionError::invalidResponse();
    }
    realtimeLog().info(QStringLiteral("Ephemeral token obtained (length %1)").arg(token->size()));
    co_return *token;
}

} // namespace quorvel
