#include "platform/UserDefaults.h"

#include "base/ComponentLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("defaults", "UserDefaults: ");
    return instance;
}

std::optional<double> numberFrom(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (m_settings->status() != QSettings::NoError)
        log().error(QStringLiteral("could not read %1; using defaults").arg(filePath));
}

UserDefaults::~UserDefaults() {
    m_settings->sync();
}

QString UserDefaults::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvel/Quorvel.conf");
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString& key) const {
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    return m_settings->contains(key);
}

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
    }
    const auto number = numberFrom(stored);
    return number && *number != 0.0;
}

qint64 UserDefaults::integerValue(const QString& key) const {
    const auto number = numberFrom(value(key));
    if (!number || !std::isfinite(*number))
        return 0;
    // A number outside the integer range (a hand-edited 1e300) reads as the nearest end: the cast
    // alone would be undefined.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (*number >= limit)
        return std::numeric_limits<qint64>::max();
    if (*number < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(*number);
}

double UserDefaults::doubleValue(const QString& key) const {
    const auto number = numberFrom(value(key));
    return number && std::isfinite(*number) ? *number : 0.0;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::QString:
        return stored.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return stored.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    sync();
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString& key) {
    m_settings->remove(key);
    sync();
    Q_EMIT changed(key);
}

void UserDefaults::sync() {
    m_settings->sync();
    m_lastWriteFailed = m_settings->status() == QSettings::AccessError;
    if (m_lastWriteFailed)
        log().error(QStringLiteral("could not write the settings file"));
}

} // namespace quorvel
