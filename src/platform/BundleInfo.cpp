/*
 * Builds a key-value dictionary of build-time and launch-time facts and answers lookups on it.
 * main() first stores the version and the built-in backend URL, then lets set environment
 * variables add entries or replace them. value() and stringValue() only read the stored map.
 */
#include "platform/BundleInfo.h"

#include <QByteArray>

namespace quorvel {

namespace {
// Inserts only when the variable is set, so an unset variable keeps any earlier entry. A variable
// that is set but empty still replaces it.
void copyEnvironment(QVariantMap& entries, const QString& key) {
    const QByteArray name = key.toUtf8();
    if (qEnvironmentVariableIsSet(name.constData()))
        entries.insert(key, qEnvironmentVariable(name.constData()));
}
} // namespace

BundleInfo::BundleInfo(QVariantMap entries)
    : m_entries(std::move(entries)) {}

BundleInfo BundleInfo::main() {
    QVariantMap entries;
    entries.insert(shortVersionKey, buildVersion());
    entries.insert(backendURLKey, builtInBackendURL());
    // Runs after the built-in URL is stored, so a set BACKEND_URL overwrites it.
    copyEnvironment(entries, backendURLKey);
    copyEnvironment(entries, apiKeyKey);
    copyEnvironment(entries, updateFeedURLKey);
    return BundleInfo(std::move(entries));
}

std::optional<QVariant> BundleInfo::value(const QString& key) const {
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<QString> BundleInfo::stringValue(const QString& key) const {
    const auto entry = value(key);
    // A value of another type, such as a number, yields nothing instead of being converted.
    if (!entry || entry->typeId() != QMetaType::QString)
        return std::nullopt;
    return entry->toString();
}

QString BundleInfo::builtInBackendURL() {
    return QStringLiteral(QUORVEL_BUILTIN_BACKEND_URL);
}

QString BundleInfo::buildVersion() {
    return QStringLiteral(QUORVEL_PROJECT_VERSION);
}

} // namespace quorvel
