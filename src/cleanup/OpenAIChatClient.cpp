/*
 * Sends one chat-completions request and turns its reply, or any failure, into text or a
 * TextProcessingError. complete fetches a credential, builds the JSON with requestBody, writes the
 * request audit entry, sends through HttpClient and maps status codes. parseReply then extracts
 * the first choice's content and the token usage, and Reply carries these three values to the
 * performance line and the received audit entry.
 */
#include "cleanup/OpenAIChatClient.h"

#include "base/PerfTimer.h"
#include "base/ResumeOnce.h"
#include "cleanup/TextProcessingError.h"
#include "platform/net/ApiErrorText.h"
#include "platform/net/HttpClient.h"
#include "platform/net/SessionRenewalError.h"
#include "privacy/AuditLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace quorvel {

namespace {

struct Reply {
    QString content;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
};

// A usage count: 0 unless the member is a whole number.
qint64 tokenCount(const QJsonObject& usage, QLatin1StringView name) {
    // Counts arrive as JSON numbers: 12 gives 12, while 12.5, the string "12" or a missing member
    // give 0.
    const QJsonValue value = usage.value(name);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return 0;
    return value.toInteger();
}

Reply parseReply(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An unparsable body is reported as networkError, which keeps invalidResponse for well-formed
    // JSON of the wrong shape.
    if (parseError.error != QJsonParseError::NoError)
        throw TextProcessingError::networkError(parseError.errorString());
    if (!document.isObject())
        throw TextProcessingError::invalidResponse();
    const QJsonObject root = document.object();

    const QJsonValue choices = root.value(QLatin1StringView("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        throw TextProcessingError::invalidResponse();
    // Every choice must be an object, not just the first, even though only the first one's content
    // is used.
    for (const QJsonValue& choice : choices.toArray()) {
        if (!choice.isObject())
            throw TextProcessingError::invalidResponse();
    }
    const QJsonValue message = choices.toArray().first().toObject().value(QLatin1StringView("message"));
    if (!message.isObject())
        throw TextProcessingError::invalidResponse();
    const QJsonValue content = message.toObject().value(QLatin1StringView("content"));
    if (!content.isString())
        throw TextProcessingError::invalidResponse();

    Reply reply;
    reply.content = content.toString();
    // A missing or non-object usage gives an empty object, so both counts fall to 0 rather than
    // failing the reply.
    const QJsonObject usage = root.value(QLatin1StringView("usage")).toObject();
    reply.promptTokens = tokenCount(usage, QLatin1StringView("prompt_tokens"));
    reply.completionTokens = tokenCount(usage, QLatin1StringView("completion_tokens"));
    return reply;
}

} // namespace

OpenAIChatClient::OpenAIChatClient(TokenProvider tokenProvider, bool useProxy, Options options)
    : m_tokenProvider(std::move(tokenProvider))
    , m_endpoint(useProxy, QStringLiteral("/v1/chat/completions"), QStringLiteral("api/chat"), options)
    , m_audit(options.audit ? options.audit : &AuditLogger::shared()) {}

QByteArray OpenAIChatClient::requestBody(const QString& system, const QString& user, int maxTokens,
                                         double temperature) {
    // JSON has no NaN or infinity; Qt would quietly write null instead.
    if (!std::isfinite(temperature))
        throw std::invalid_argument("Invalid number value (temperature) in JSON write");
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("store"), false},
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                         {QStringLiteral("content"), system}},
             QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}},
         }},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<QString> OpenAIChatClient::complete(QString system, QString user, int maxTokens,
                                                double temperature, CancelToken token) const {
    // Everything the request needs is copied before the first suspension, so the task does not
    // depend on the client living on.
    const TokenProvider tokenProvider = m_tokenProvider;
    const CloudEndpoint endpoint = m_endpoint;
    AuditLogger* const audit = m_audit;

    std::optional<QString> credential;
    try {
        credential = co_await CloudEndpoint::credentialUnlessCancelled(tokenProvider, token);
    } catch (const SessionRenewalError&) {
        throw TextProcessingError::sessionExpired();
    }
    // Checked again once the credential arrives, so a cancellation during the credential fetch
    // stops here, before anything is sent or audited.
    token.throwIfCancelled();
    // A missing credential and an empty one both end the call here, before the request audit
    // entry.
    if (!credential || credential->isEmpty())
        throw TextProcessingError::apiKeyMissing();

    HttpRequest request = endpoint.post(*credential);
    request.body = requestBody(system, user, maxTokens, temperature);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Cache-Control", "no-store");

    // The request entry comes before sending, so a failed or cancelled transfer leaves an
    // aiProcessingRequested entry with no received entry after it.
    audit->logAIProcessingRequested(model);
    // The timer starts after the body is built and runs through sending, the status checks and
    // parsing, up to elapsedMs below.
    const PerfTimer timer(endpoint.clock());

    HttpResponse response;
    try {
        const HttpClient http(endpoint.clock());
        response = co_await http.send(std::move(request), token);
    } catch (const Cancelled&) {
        // Cancellation is rethrown as is, ahead of the general handlers, so it never becomes a
        // networkError.
        throw;
    } catch (const NetworkError& error) {
        throw TextProcessingError::networkError(error.description());
    } catch (const std::exception& error) {
        throw TextProcessingError::networkError(QString::fromUtf8(error.what()));
    }

    // 426 is tested before isSuccess, so it gets its own error rather than a generic apiError.
    if (response.statusCode == 426)
        throw TextProcessingError::upgradeRequired();
    if (!response.isSuccess()) {
        throw TextProcessingError::apiError(response.statusCode,
                                            ApiErrorText::of(response.statusCode, response.body));
    }

    const Reply reply = parseReply(response.body);
    // Only a content that is exactly empty fails. A reply made only of blanks is returned as it
    // is.
    if (reply.content.isEmpty())
        throw TextProcessingError::emptyResponse();

    const qint64 latencyMs = timer.elapsedMs();
    PerfTimer::line(QStringLiteral("AI cleanup: %1ms (in: %2, out: %3)")
                        .arg(latencyMs)
                        .arg(reply.promptTokens)
                        .arg(reply.completionTokens));
    // Written only after a non-empty reply, so each received entry follows an earlier requested
    // entry.
    audit->logAIProcessingReceived(reply.promptTokens, reply.completionTokens, latencyMs);
    co_return reply.content;
}

} // namespace quorvel
