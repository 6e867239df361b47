/*
 * Resolves service roots, the developer key and the version text from the information dictionary
 * and the environment. `serviceURL` is the single gate for URLs: strict parsing, a scheme and a
 * host required, https for any host and http only on loopback. `usableURLEntry` puts it behind
 * checks for absent, empty and unsubstituted entries. `backendBaseURL` and `openAIBaseURL` fall
 * back to built-in roots when it yields nothing. `openAIURL` joins a root and a path without
 * writing "/v1" twice.
 */
#include "platform/AppConfiguration.h"

#include <QHostAddress>
#include <QtGlobal>

namespace quorvel {

namespace {
// An entry beginning with "$(" still holds a build variable that was never replaced, so it counts
// as absent.
const QString unsubstitutedPrefix = QStringLiteral("$(");

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> usableURLEntry(const std::optional<QString>& text) {
    if (!text || text->isEmpty() || text->startsWith(unsubstitutedPrefix))
        return std::nullopt;
    return AppConfiguration::serviceURL(*text);
}
} // namespace

std::optional<QUrl> AppConfiguration::serviceURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return url;
    return std::nullopt;
}

std::optional<QString> AppConfiguration::configuredAPIKey() {
    return configuredAPIKey(BundleInfo::main());
}

std::optional<QString> AppConfiguration::configuredAPIKey(const BundleInfo& info) {
    const auto key = info.stringValue(BundleInfo::apiKeyKey);
    // A usable key is returned as stored, with surrounding white space kept.
    if (!key || key->isEmpty() || key->startsWith(unsubstitutedPrefix) || key->startsWith(apiKeyPlaceholder))
        return std::nullopt;
    return key;
}

QUrl AppConfiguration::backendBaseURL() {
    return backendBaseURL(BundleInfo::main());
}

QUrl AppConfiguration::backendBaseURL(const BundleInfo& info) {
    if (const auto url = usableURLEntry(info.stringValue(BundleInfo::backendURLKey)))
        return *url;
    // The built-in URL must pass the same gate as an entry, and the build stops if it does not.
    const auto builtIn = serviceURL(BundleInfo::builtInBackendURL());
    // The build checks the option too; a build that got here anyway is broken, not the user.
    if (!builtIn)
        qFatal("The built-in backend URL of this build is not a usable https URL");
    return *builtIn;
}

QString AppConfiguration::appVersionString() {
    return appVersionString(BundleInfo::main());
}

QString AppConfiguration::appVersionString(const BundleInfo& info) {
    return info.stringValue(BundleInfo::shortVersionKey).value_or(QStringLiteral("0.0.0"));
}

QUrl AppConfiguration::openAIBaseURL() {
    std::optional<QString> override;
    if (qEnvironmentVariableIsSet("OPENAI_BASE_URL"))
        override = qEnvironmentVariable("OPENAI_BASE_URL");
    if (const auto url = usableURLEntry(override))
        return *url;
    // The built-in root is used directly, without passing it through `serviceURL`.
    return QUrl(builtInOpenAIBaseURL);
}

QUrl AppConfiguration::openAIURL(const QString& path) {
    return openAIURL(openAIBaseURL(), path);
}

QUrl AppConfiguration::openAIURL(QUrl base, const QString& path) {
    const QString versionSegment = QStringLiteral("/v1");
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    const QString absolutePath = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    // The client libraries' form of the root names the version the paths begin with: drop it
    // from the root so it is not written twice.
    if (basePath.endsWith(versionSegment) && absolutePath.startsWith(versionSegment + QLatin1Char('/')))
        basePath.chop(versionSegment.size());
    // Only the path is replaced, so the root's query and fragment stay.
    base.setPath(basePath + absolutePath);
    return base;
}

} // namespace quorvel
