#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "platform/AppConfiguration.h"
#include "platform/net/HttpRequest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

/// Where a cloud client sends its requests and how it signs them. A service is reached either
/// directly, at `directPath` under the OpenAI API root with the developer key, or through the
/// backend, at `proxiedPath` appended to the backend base URL with the signed-in session's token
/// and an "X-App-Version" header.
///
///     CloudEndpoint endpoint(useProxy, QStringLiteral("/v1/chat/completions"),
///                            QStringLiteral("api/chat"), options);
///     HttpRequest request = endpoint.post(credential);
///     request.body = ...;
///
/// Holds values only (cheap to copy into a coroutine); nothing fails. Any thread.
class CloudEndpoint final {
public:
    /// Yields the bearer credential for each request (the developer key, or the session's access
    /// token); nothing, or an empty text, when neither is available. Throws `SessionRenewalError`
    /// when a signed-in session's token could not be renewed.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    /// What every cloud client is configured with; each client's own options extend it.
    struct Options {
        /// Idle time-out of each request.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
        QUrl openAIBaseURL = AppConfiguration::openAIBaseURL();
        QUrl backendBaseURL = AppConfiguration::backendBaseURL();
        /// Sent as "X-App-Version" through the backend.
        QString appVersion = AppConfiguration::appVersionString();
        /// Measures the latency and runs the request time-out.
        Clock* clock = &Clock::system();
    };

    /// `directPath` goes under the OpenAI root as `AppConfiguration::openAIURL` joins them
    /// ("/v1/..."); `proxiedPath` is appended below the backend base URL's path ("api/...").
    CloudEndpoint(bool useProxy, QString directPath, QString proxiedPath, const Options& options);

    bool useProxy() const { return m_useProxy; }
    Clock* clock() const { return m_options.clock; }

    /// "<backend base>/<proxiedPath>" through the backend, else "<OpenAI base><directPath>".
    QUrl url() const;

    /// The provider's credential, unless `token` is cancelled first: then it throws `Cancelled` at
    /// once. A slow token renewal never holds up a caller that has given up; the renewal itself
    /// goes on and serves whoever asks next. Main thread.
    static QCoro::Task<std::optional<QString>> credentialUnlessCancelled(TokenProvider provider,
                                                                         CancelToken token);

    /// A POST to `url()` with the idle time-out, "Authorization: Bearer <credential>" and, through
    /// the backend, "X-App-Version". The caller adds the body and its own headers.
    HttpRequest post(const QString& credential) const;

private:
    bool m_useProxy;
    QString m_directPath;
    QString m_proxiedPath;
    Options m_options;
};

} // namespace quorvel
