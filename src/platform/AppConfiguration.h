#pragma once

#include "platform/BundleInfo.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

/// How the cloud clients reach their services: the developer API key, the backend base URL, the
/// OpenAI base URL and the version text sent to the backend.
///
///     const bool direct = AppConfiguration::configuredAPIKey().has_value();
///     QNetworkRequest request(AppConfiguration::openAIURL(QStringLiteral("/v1/chat/completions")));
///
/// Each function reads the information dictionary (`BundleInfo::main()`, or the one given) again
/// on every call and keeps no state; none fails or logs. Service URLs must parse strictly with
/// a scheme and a host; `https:` is accepted for any host, `http:` only for loopback hosts (so no
/// credential ever travels in clear), other schemes never. Any thread.
class AppConfiguration {
public:
    /// What a template writes in place of a real key; a value beginning with it is no key.
    static inline const QString apiKeyPlaceholder = QStringLiteral("YOUR_OPENAI_API_KEY");
    /// The OpenAI API root of the build.
    static inline const QString builtInOpenAIBaseURL = QStringLiteral("https://api.openai.com");
    /// The environment variable that overrides the OpenAI API root.
    static inline const QString openAIBaseURLVariable = QStringLiteral("OPENAI_BASE_URL");

    /// The developer key: the "OPENAI_API_KEY" entry unchanged (white space included), or nothing
    /// when it is missing, not a text, empty, begins with "$(" or begins with the placeholder.
    static std::optional<QString> configuredAPIKey();
    static std::optional<QString> configuredAPIKey(const BundleInfo& info);

    /// The "BACKEND_URL" entry as parsed (no slash added or removed) when it is a text, not empty,
    /// does not begin with "$(" and is an acceptable service URL; else the built-in backend URL.
    static QUrl backendBaseURL();
    static QUrl backendBaseURL(const BundleInfo& info);

    /// The "CFBundleShortVersionString" entry unchanged (also when empty) when it is a text;
    /// else "0.0.0".
    static QString appVersionString();
    static QString appVersionString(const BundleInfo& info);

    /// The OpenAI API root: the environment variable OPENAI_BASE_URL under the same rules as
    /// "BACKEND_URL", else https://api.openai.com.
    static QUrl openAIBaseURL();
    /// `path` (such as "/v1/audio/transcriptions") under the root `openAIBaseURL()`.
    static QUrl openAIURL(const QString& path);
    /// `path` (such as "/v1/audio/transcriptions") under the OpenAI API root `base`. The root may be
    /// written as the OpenAI client libraries write it, with the API version: "https://host/v1",
    /// "https://host/v1/", "https://host" and "https://host/" all give "https://host/v1/...", and
    /// "https://host/proxy/v1" gives "https://host/proxy/v1/...". Query and fragment are kept.
    static QUrl openAIURL(QUrl base, const QString& path);

    /// `text` as a service URL when it parses strictly with a scheme and a host and is https, or
    /// http on a loopback host (localhost, 127.0.0.0/8, ::1); nothing otherwise.
    static std::optional<QUrl> serviceURL(const QString& text);
};

} // namespace quorvel
