#include "platform/net/CloudEndpoint.h"

#include "platform/net/UrlPath.h"

namespace quorvel {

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
    request.setHeader("Authorization", "Bearer " + credential.toUtf8());
    if (m_useProxy)
        request.setHeader("X-App-Version", m_options.appVersion.toUtf8());
    return request;
}

} // namespace quorvel
