/*
 * Builds where a cloud request goes and how it is signed, and fetches its credential in a way a
 * cancel can cut short. `url` picks the backend path or the OpenAI path by `m_useProxy`, and
 * `post` signs a POST to that URL. `credentialUnlessCancelled` starts `fetchCredential` as a task
 * of its own and waits on a ResumeOnce. Both the fetch and the cancel callback settle that
 * ResumeOnce through copies of it.
 */
#include "platform/net/CloudEndpoint.h"

#include "platform/net/UrlPath.h"

#include "base/ResumeOnce.h"

namespace quorvel {

namespace {

// Resolves `into` with the provider's credential, or fails it with the provider's error.
QCoro::Task<> fetchCredential(CloudEndpoint::TokenProvider provider,
                              ResumeOnce<std::optional<QString>> into) {
    // The provider's exceptions, `SessionRenewalError` among them, are handed to the waiter
    // through `fail`. Otherwise they would end in this detached task.
    try {
        std::optional<QString> credential = co_await provider();
        into.resolve(std::move(credential));
    } catch (...) {
        into.fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<std::optional<QString>> CloudEndpoint::credentialUnlessCancelled(TokenProvider provider,
                                                                             CancelToken token) {
    // An already cancelled token throws before any fetch is started.
    token.throwIfCancelled();
    ResumeOnce<std::optional<QString>> credential;
    // The registration lives as long as the wait. A cancel fails the same ResumeOnce that is
    // awaited below, with `Cancelled`.
    const auto registration =
        token.onCancel([credential]() mutable { credential.fail(std::make_exception_ptr(Cancelled())); });
    // Runs apart from this wait, so that a cancel ends the wait at once.
    fetchCredential(std::move(provider), credential);
    std::optional<QString> result = co_await credential;
    co_return result;
}

CloudEndpoint::CloudEndpoint(bool useProxy, QString directPath, QString proxiedPath, const Options& options)
    : m_useProxy(useProxy)
    , m_directPath(std::move(directPath))
    , m_proxiedPath(std::move(proxiedPath))
    , m_options(options) {}

QUrl CloudEndpoint::url() const {
    if (m_useProxy)
        return withPathBelow(m_options.backendBaseURL, m_proxiedPath);
    return AppConfiguration::openAIURL(m_options.openAIBaseURL, m_directPath);
}

HttpRequest CloudEndpoint::post(const QString& credential) const {
    HttpRequest request("POST", url());
    request.timeout = m_options.requestTimeout;
    // The credential is sent as given. An empty one still yields the header "Bearer ".
    request.setHeader("Authorization", "Bearer " + credential.toUtf8());
    // The app version header is sent only through the backend, never to the direct API.
    if (m_useProxy)
        request.setHeader("X-App-Version", m_options.appVersion.toUtf8());
    return request;
}

} // namespace quorvel
