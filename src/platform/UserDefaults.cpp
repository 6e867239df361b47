/*
 * Keeps the user's settings in an INI file read through QSettings, with defaults registered in
 * memory behind it. The constructor runs in a fixed order: make the folder, tighten an existing
 * file, probe whether the folder takes new files, vet the text and rewrite it (or read a temporary
 * vetted copy) before QSettings opens it, then keep a copy of a file Qt could not parse. Typed
 * readers share numberFrom to turn text, booleans and numbers into one double. Each write or
 * removal is synced at once, records whether it reached the disk, then emits changed.
 */
#include "platform/UserDefaults.h"

#include "base/ComponentLog.h"
#include "platform/PrivateFiles.h"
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

// True reads 1 and false 0, and the text " 12.5 " reads 12.5 after trimming; text that is no
// number and every other type give nothing.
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

// Written whole or not at all, and private: the settings hold the user's own text.
bool writeWhole(const QString& path, const QByteArray& content) {
    // QSaveFile writes beside the target and renames only at commit, so a failure at any step
    // leaves the old file as it was; the mode is set before any content is written.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
           file.write(content) == content.size() && file.commit();
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath) {
    // The folder is made first so that checkStorage can probe it; the file counts as private only
    // when it already exists and could be tightened, otherwise sync tightens it once Qt creates
    // it.
    PrivateFiles::makeFolder(QFileInfo(filePath).absolutePath());
    m_filePrivate = QFileInfo::exists(filePath) && PrivateFiles::tightenFile(filePath);
    checkStorage();
    bool malformed = false;
    // readableFilePath may rewrite the file or hand over a temporary copy, so it runs before
    // QSettings opens anything; malformed starts false because a file that cannot be opened leaves
    // it unset.
    m_settings = std::make_unique<QSettings>(readableFilePath(filePath, malformed), QSettings::IniFormat);
    // Qt rewrites the file whole at the first save, keeping only what it could read: keep the
    // original first (unless the guard above has kept it already).
    if ((malformed || m_settings->status() == QSettings::FormatError) && m_keptOriginal.isEmpty())
        keepUnreadableOriginal();
    else if (m_settings->status() != QSettings::NoError)
        log().error(QStringLiteral("could not read %1; using defaults").arg(filePath));
}

// Only records the problem for storageNotice and the log; it does not stop later writes.
void UserDefaults::checkStorage() {
    const QFileInfo folder(folderPath());
    const QFileInfo file(m_filePath);
    if (folder.exists() && !folder.isDir()) {
        m_storageProblem = StorageProblem::folderIsFile;
    } else if (!folder.isDir() || (file.exists() && !file.isWritable())) {
        m_storageProblem = StorageProblem::notWritable;
    } else {
        // Qt writes a new file beside the old one and renames it: the folder must take new files.
        QTemporaryFile probe(folder.absoluteFilePath() + QStringLiteral("/.Quorvel-write-check-XXXXXX"));
        if (!probe.open())
            m_storageProblem = StorageProblem::notWritable;
    }
    if (m_storageProblem != StorageProblem::none)
        log().error(QStringLiteral("settings cannot be saved in %1; changes last until the program quits")
                        .arg(folderPath()));
}

// Copies the damaged file to the same .unreadable path readableFilePath uses, so at most one kept
// original lies beside the settings.
void UserDefaults::keepUnreadableOriginal() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray original = file.readAll();
    file.close();
    const QString keptPath = m_filePath + QStringLiteral(".unreadable");
    QFile earlier(keptPath);
    // An identical earlier copy leaves m_keptOriginal empty, so storageNotice does not repeat its
    // message on every run.
    if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == original) {
        // Kept and told on an earlier run that saved nothing since.
        return;
    }
    earlier.close();
    if (!writeWhole(keptPath, original)) {
        log().error(
            QStringLiteral("%1 is damaged and could not be kept beside as %2").arg(m_filePath, keptPath));
        return;
    }
    m_keptOriginal = keptPath;
    log().error(QStringLiteral("%1 is damaged; what could be read is used, the original is kept as %2")
                    .arg(m_filePath, keptPath));
}

QString UserDefaults::folderPath() const {
    return QFileInfo(m_filePath).absolutePath();
}

QString UserDefaults::storageNotice() const {
    switch (m_storageProblem) {
    case StorageProblem::notWritable:
        return QStringLiteral("Settings are not being saved: Quorvel cannot write in the folder %1, so "
                              "changes last only until Quorvel quits.")
            .arg(folderPath());
    case StorageProblem::folderIsFile:
        return QStringLiteral("Settings are not being saved: %1 is a file, not a folder, so changes last "
                              "only until Quorvel quits.")
            .arg(folderPath());
    case StorageProblem::none:
        break;
    }
    if (!m_keptOriginal.isEmpty())
        return QStringLiteral("The settings file could not be read whole; the original is kept as %1.")
            .arg(m_keptOriginal);
    return {};
}

// Gives the path unchanged when the file cannot be opened or nothing was dropped, the same path
// after the vetted text replaced the file, a temporary vetted copy when that rewrite fails, or an
// empty path when even the copy fails.
QString UserDefaults::readableFilePath(const QString& filePath, bool& malformed) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return filePath;
    const QByteArray original = file.readAll();
    file.close();
    const SettingsFileGuard::Vetted vetted = SettingsFileGuard::vet(original);
    malformed = vetted.malformed;
    if (vetted.droppedKeys.isEmpty())
        return filePath;
    // The whole original stays beside the file for whoever wants to look at it.
    const QString keptPath = filePath + QStringLiteral(".unreadable");
    const QString dropped = vetted.droppedKeys.join(QStringLiteral(", "));
    // The original is saved first, so the file is overwritten only once a copy of it exists.
    if (writeWhole(keptPath, original) && writeWhole(filePath, vetted.text)) {
        m_keptOriginal = keptPath;
        log().error(QStringLiteral("%1 held values that cannot be read safely (%2); they are left out, "
                                   "the original is kept as %3")
                        .arg(filePath, dropped, keptPath));
        return filePath;
    }
    // The folder is not writable: read a vetted copy instead, and say that changes are not saved.
    log().error(QStringLiteral("%1 holds values that cannot be read safely (%2) and cannot be rewritten; "
                               "they are left out and changes are not saved this run")
                    .arg(filePath, dropped));
    // m_unwritableCopy is declared before m_settings, so the copy is destroyed after the QSettings
    // that reads it.
    m_unwritableCopy = std::make_unique<QTemporaryFile>();
    if (!m_unwritableCopy->open() || m_unwritableCopy->write(vetted.text) != vetted.text.size() ||
        !m_unwritableCopy->flush()) {
        m_unwritableCopy.reset();
        return QString(); // an empty path: defaults only, nothing read
    }
    // sync keeps this true for the rest of the run, since it checks m_unwritableCopy on every
    // write.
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

// Text is matched after trimming and lowercasing, so " Yes " is true; other text goes through
// numberFrom, where "0" is false, "2" true and "on" false for not being a number.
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

// Truncates toward zero, so 3.9 reads 3 and "-2.7" reads -2; a missing key, non-numeric text, NaN
// or infinity reads 0.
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

// A number or boolean is given as its text (12 gives "12", true gives "true"); any other type,
// UInt and a missing key included, gives nullopt.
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

// Synced before changed is emitted, so a receiver already sees the current lastWriteFailed; the
// value stays in QSettings for the rest of the run even when the write failed.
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
    // Qt makes a new settings file with the umask's mode (and keeps that mode on every later
    // write): close it to others the first time it appears.
    if (!m_filePrivate && QFileInfo::exists(m_filePath))
        m_filePrivate = PrivateFiles::tightenFile(m_filePath);
    // While a temporary copy is in use every write lands in that copy, so the real file never
    // receives it and the write counts as failed.
    m_lastWriteFailed = m_unwritableCopy || m_settings->status() == QSettings::AccessError;
    if (m_lastWriteFailed)
        log().error(QStringLiteral("could not write the settings file"));
}

} // namespace quorvel
