/*
 * Tests how AppConfiguration picks the API key, the service URLs and the version, from the
 * environment or from a BundleInfo map. A placeholder or a malformed value is rejected, an unsafe
 * URL falls back to the built-in one, and an entry that is not text counts as missing.
 * ScopedEnvironment sets or unsets a variable and restores it on destruction, so the cases in a
 * loop do not leak into one another.
 */
#include "platform/AppConfiguration.h"

#include <gtest/gtest.h>

#include <optional>

using quorvel::AppConfiguration;
using quorvel::BundleInfo;

namespace {
// Sets (or unsets, for nullopt) an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The previous value is kept only when the variable was set, so destruction can tell whether
    // to restore it or to unset it.
    ScopedEnvironment(const char* name, std::optional<QString> value)
        : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment() {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Points at the caller's string, which must outlive this object; every caller here passes a
    // string literal.
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// The URL expected whenever the environment value is rejected or unset.
const QUrl builtInBackend() {
    return QUrl(BundleInfo::builtInBackendURL());
}
} // namespace

TEST(AppConfiguration, APIKeyComesOnlyFromAUsableEnvironmentValue) {
    struct Case {
        std::optional<QString> environment;
        std::optional<QString> expected;
    };
    // An unset variable, an empty value and the placeholder texts all count as no key. A value
    // made only of spaces is returned as it is.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("$(OPENAI_API_KEY)"), std::nullopt},
        {QStringLiteral("YOUR_OPENAI_API_KEY"), std::nullopt},
        {QStringLiteral("YOUR_OPENAI_API_KEY_HERE"), std::nullopt},
        {QStringLiteral("sk-test-123"), QStringLiteral("sk-test-123")},
        {QStringLiteral("  "), QStringLiteral("  ")}, // not trimmed
    };
    for (const Case& c : cases) {
        // Declared inside the loop body, so the variable is restored before the next case runs.
        ScopedEnvironment key("OPENAI_API_KEY", c.environment);
        EXPECT_EQ(AppConfiguration::configuredAPIKey(), c.expected)
            << c.environment.value_or("<unset>").toStdString();
    }
}

TEST(AppConfiguration, EntriesThatAreNoTextCountAsMissing) {
    // Values that are not text, such as a number, a bool or a double, count as missing: the URL
    // falls back to the built-in one and the version becomes "0.0.0". An empty version string,
    // however, is returned as it is.
    const BundleInfo info(
        {{BundleInfo::apiKeyKey, 42}, {BundleInfo::backendURLKey, true}, {BundleInfo::shortVersionKey, 1.5}});
    EXPECT_EQ(AppConfiguration::configuredAPIKey(info), std::nullopt);
    EXPECT_EQ(AppConfiguration::backendBaseURL(info), builtInBackend());
    EXPECT_EQ(AppConfiguration::appVersionString(info), QStringLiteral("0.0.0"));
    EXPECT_EQ(AppConfiguration::appVersionString(BundleInfo({{BundleInfo::shortVersionKey, QString()}})),
              QString());
    EXPECT_EQ(AppConfiguration::appVersionString(), BundleInfo::buildVersion());
}

TEST(AppConfiguration, ServiceURLsFromTheEnvironmentMustBeStrictAndPrivate) {
    struct Case {
        std::optional<QString> environment;
        std::optional<QString> expected; // nullopt: the built-in URL
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("$(BACKEND_URL)"), std::nullopt},
        {QStringLiteral("not a url"), std::nullopt},
        {QStringLiteral("api.example.com/v1"), std::nullopt},        // no scheme
        {QStringLiteral("https://"), std::nullopt},                  // no host
        {QStringLiteral("https://exa mple.com/"), std::nullopt},     // strict parse
        {QStringLiteral("http://api.example.com/"), std::nullopt},   // clear text to a remote host
        {QStringLiteral("http://192.168.1.10:8080/"), std::nullopt}, // clear text on the network
        {QStringLiteral("ftp://files.example.com/"), std::nullopt},
        {QStringLiteral("http://127.0.0.1.example.com/"), std::nullopt},
        {QStringLiteral("http://localhost.example.com/"), std::nullopt}, // not a web service
        {QStringLiteral("https://api.example.com"), QStringLiteral("https://api.example.com")},
        {QStringLiteral("https://api.example.com/base/"), QStringLiteral("https://api.example.com/base/")},
        {QStringLiteral("http://127.0.0.1:4567/"), QStringLiteral("http://127.0.0.1:4567/")},
        {QStringLiteral("http://localhost:4567"), QStringLiteral("http://localhost:4567")},
        {QStringLiteral("http://[::1]:4567/"), QStringLiteral("http://[::1]:4567/")},
    };
    for (const Case& c : cases) {
        const std::string label = c.environment.value_or("<unset>").toStdString();
        {
            ScopedEnvironment backend("BACKEND_URL", c.environment);
            // Each variable is set in a block of its own, so BACKEND_URL is restored before
            // OPENAI_BASE_URL is tested with the same value.
            EXPECT_EQ(AppConfiguration::backendBaseURL(), c.expected ? QUrl(*c.expected) : builtInBackend())
                << label;
        }
        {
            ScopedEnvironment openAI("OPENAI_BASE_URL", c.environment);
            EXPECT_EQ(AppConfiguration::openAIBaseURL(),
                      c.expected ? QUrl(*c.expected) : QUrl("https://api.openai.com"))
                << label;
        }
    }
}

// The path is added to the base path without doubling the slash: "/proxy/" plus
// "/v1/audio/transcriptions" gives "/proxy/v1/audio/transcriptions".
TEST(AppConfiguration, OpenAIPathsKeepTheBasePath) {
    {
        // The variable is unset, so the default OpenAI host applies.
        ScopedEnvironment openAI("OPENAI_BASE_URL", std::nullopt);
        EXPECT_EQ(AppConfiguration::openAIURL(QStringLiteral("/v1/chat/completions")),
                  QUrl("https://api.openai.com/v1/chat/completions"));
    }
    ScopedEnvironment openAI("OPENAI_BASE_URL", QStringLiteral("http://127.0.0.1:9000/proxy/"));
    EXPECT_EQ(AppConfiguration::openAIURL(QStringLiteral("/v1/audio/transcriptions")),
              QUrl("http://127.0.0.1:9000/proxy/v1/audio/transcriptions"));
}
