#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace quorvel {

/// The user's settings: an INI file (QSettings) plus defaults registered in memory at start.
/// Values Qt's reader cannot decode safely are left out of the file before it is opened. The
/// folder and the file are the user's alone (0700, 0600), also when an older run left them open.
///
/// Reads give the stored value, else the registered default. Typed readers never throw and
/// never crash on a stored value of another type: they convert where the conversion is plain
/// ("true", "1", "12") and otherwise give the type's empty value. Every write and removal
/// emits `changed(key)`, which views and services observe. Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    /// Opens (or creates on first write) the INI file at `filePath`.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    /// `$XDG_CONFIG_HOME/Quorvel/Quorvel.conf`.
    static QString defaultFilePath();

    /// Adds defaults in memory; stored values keep precedence. Nothing is written.
    void registerDefaults(const QVariantMap& defaults);

    /// The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    /// Whether the file holds a value for `key` (registered defaults do not count).
    bool hasStoredValue(const QString& key) const;

    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    /// Raw bytes: only a value written as bytes reads back as bytes.
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    /// Writes pending changes to disk (also done after every write).
    void sync();
    /// Why the settings cannot be kept, as found at start.
    enum class StorageProblem {
        none,
        /// The folder (or the file) is not writable, or the folder could not be made.
        notWritable,
        /// Something other than a folder (a regular file) stands where the folder should be.
        folderIsFile,
    };
    StorageProblem storageProblem() const { return m_storageProblem; }
    /// The folder the settings file lives in.
    QString folderPath() const;
    /// Where the original settings file was kept this run because Qt's reader could not read it
    /// whole (a damaged file, or values it cannot read safely); empty when it read fine or the
    /// same original had already been kept on an earlier run.
    QString keptOriginalPath() const { return m_keptOriginal; }
    /// One line for the user about the two facts above, empty when there is nothing to say: that
    /// changes are not saved (with the folder's path), or where the unreadable original is kept.
    QString storageNotice() const;

    /// The last write did not reach the file (it or its folder is not writable); the value is
    /// still read back for the rest of the run.
    bool lastWriteFailed() const { return m_lastWriteFailed; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    void checkStorage();
    void keepUnreadableOriginal();
    // The path QSettings may open: `filePath` itself once any value it cannot read safely has
    // been left out of it (see SettingsFileGuard).
    // `malformed`: Qt's reader will stumble on the file (see SettingsFileGuard).
    QString readableFilePath(const QString& filePath, bool& malformed);

    QString m_filePath;
    bool m_filePrivate = false;
    StorageProblem m_storageProblem = StorageProblem::none;
    QString m_keptOriginal;
    std::unique_ptr<QTemporaryFile> m_unwritableCopy;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    bool m_lastWriteFailed = false;
};

} // namespace quorvel
