#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quorvel {

/// The application's information dictionary: build-time and launch-time facts that the rest of
/// the application reads by key.
///
///     const auto version = BundleInfo::main().value(BundleInfo::shortVersionKey);
///
/// `main()` builds the dictionary afresh on every call from the environment and the build:
/// - "OPENAI_API_KEY": the environment variable of that name, only when it is set (a key is
///   never compiled into the binary);
/// - "BACKEND_URL": the environment variable of that name when set, else the build option
///   QUORVEL_BACKEND_URL;
/// - "CFBundleShortVersionString": the project version of the build;
/// - "UPDATE_FEED_URL": the environment variable of that name, only when it is set.
/// Values are returned as they stand; judging them is the caller's business. Any thread.
class BundleInfo {
public:
    static inline const QString apiKeyKey = QStringLiteral("OPENAI_API_KEY");
    static inline const QString backendURLKey = QStringLiteral("BACKEND_URL");
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString updateFeedURLKey = QStringLiteral("UPDATE_FEED_URL");

    /// A dictionary with exactly these entries (tools and tests).
    explicit BundleInfo(QVariantMap entries = {});

    /// The dictionary of this build in this environment, read now.
    static BundleInfo main();

    /// The entry, or nothing when the dictionary has no such key. Entries need not be texts.
    std::optional<QVariant> value(const QString& key) const;
    /// The entry when it exists and is a text; nothing otherwise.
    std::optional<QString> stringValue(const QString& key) const;

    /// The build's built-in backend base URL (the build option QUORVEL_BACKEND_URL).
    static QString builtInBackendURL();
    /// The build's project version ("0.1.0").
    static QString buildVersion();

private:
    QVariantMap m_entries;
};

} // namespace quorvel
