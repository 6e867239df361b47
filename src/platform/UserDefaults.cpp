#include "platform/UserDefaults.h"

#include "base/ComponentLog.h"
#include "platform/SettingsFileGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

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

bool writeWhole(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(readableFilePath(filePath), QSettings::IniFormat);
    if (m_settings->status() != QSettings::NoError)
        log().error(QStringLiteral("could not read %1; using defaults").arg(filePath));
}

QString UserDefaults::readableFilePath(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return filePath;
    const QByteArray original = file.readAll();
    file.close();
    const SettingsFileGuard::Vetted vetted = SettingsFileGuard::vet(original);
    if (vetted.droppedKeys.isEmpty())
        return filePath;
    // The whole original stays beside the file for whoever wants to look at it.
    const QString keptPath = filePath + QStringLiteral(".unreadable");
    const QString dropped = vetted.droppedKeys.join(QStringLiteral(", "));
    if (writeWhole(keptPath, original) && writeWhole(filePath, vetted.text)) {
        log().error(QStringLiteral("%1 held values that cannot be read safely (%2); they are left out, "
                                   "the original is kept as %3")
                        .arg(filePath, dropped, keptPath));
        return filePath;
    }
    // The folder is not writable: read a vetted copy instead, and say that changes are not saved.
    log().error(QStringLiteral("%1 holds values that cannot be read safely (%2) and cannot be rewritten; "
                               "they are left out and changes are not saved this run")
                    .arg(filePath, dropped));
    m_unwritableCopy = std::make_unique<QTemporaryFile>();
    if (!m_unwritableCopy->open() || m_unwritableCopy->write(vetted.text) != vetted.text.size() ||
        !m_unwritableCopy->flush()) {
        m_unwritableCopy.reset();
        return QString(); // an empty path: defaults only, nothing read
    }
    m_lastWriteFailed = true;
    return m_unwritableCopy->fileName();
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
    m_lastWriteFailed = m_unwritableCopy || m_settings->status() == QSettings::AccessError;
    if (m_lastWriteFailed)
        log().error(QStringLiteral("could not write the settings file"));
}

} // namespace quorvel
