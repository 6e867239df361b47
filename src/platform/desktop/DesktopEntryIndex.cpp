/*
 * Indexes installed applications' .desktop files so that a window can be matched to its
 * application. load() runs once, on the first find(). It walks each folder recursively, derives an
 * id from the relative path, keeps the first file per id, and drops hidden and non-Application
 * entries. find() then tries three passes: an exact application id, then StartupWMClass, then an
 * id equal to or ending with the class. It returns the first record in folder order.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

namespace quorvel {

namespace {

// The defaults keep an entry shown and an application until the file says otherwise. An unopenable
// file yields empty names.
struct Parsed {
    QString name;
    QString localizedName;
    QString startupWmClass;
    bool shown = true;
    bool application = true;
};

// Reads the keys we need from the [Desktop Entry] group; other groups (actions) are skipped.
Parsed parse(const QString& path, const QStringList& localeKeys) {
    Parsed out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    bool inEntry = false;
    // This is the rank of the best locale key seen so far. Starting past the last index lets any
    // listed key win. With keys {Name[de_DE], Name[de]}, the de_DE value ends up kept whatever the
    // order of the lines.
    int bestLocale = localeKeys.size();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header, such as an action group, stops reading until [Desktop Entry]
            // appears again.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines with no '=' (-1) or with an empty key (0) are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name")) {
            out.name = value;
        } else if (key.startsWith(QLatin1String("Name["))) {
            const int rank = static_cast<int>(localeKeys.indexOf(key));
            if (rank >= 0 && rank < bestLocale) {
                bestLocale = rank;
                out.localizedName = value;
            }
        } else if (key == QLatin1String("StartupWMClass")) {
            out.startupWmClass = value;
        } else if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            out.shown = false;
        } else if (key == QLatin1String("Type") && value != QLatin1String("Application")) {
            out.application = false;
        }
    }
    return out;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList folders)
    : m_folders(std::move(folders)) {
    if (m_folders.isEmpty())
        m_folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

void DesktopEntryIndex::load() {
    m_loaded = true;
    const QString locale = QLocale().name(); // "de_DE"
    // The full locale comes first and the language alone second. That order is the rank parse()
    // compares, so "de_DE" prefers Name[de_DE] over Name[de].
    const QStringList localeKeys = {QStringLiteral("Name[%1]").arg(locale),
                                    QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0))};
    QSet<QString> seen;
    for (const QString& folder : m_folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below the folder with '/' as '-'; earlier folders win.
            QString id = path.mid(folder.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
            // This drops the 8 characters of ".desktop". For example, kde/okular.desktop under the
            // folder gives the id kde-okular.
            id.chop(8);
            // The id is claimed before parsing. A hidden or non-application file in an earlier
            // folder therefore still masks files with the same id in later folders.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Parsed parsed = parse(path, localeKeys);
            if (!parsed.shown || !parsed.application)
                continue;
            // Plain Name is used when no listed locale key appeared in the file.
            const QString name = parsed.localizedName.isEmpty() ? parsed.name : parsed.localizedName;
            m_records.push_back(Record{Entry{id, name}, parsed.startupWmClass});
        }
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::find(const QString& className,
                                                                const QString& classInstance,
                                                                const QString& applicationId) {
    if (!m_loaded)
        load();
    if (!applicationId.isEmpty()) {
        for (const Record& record : m_records) {
            if (record.entry.id.compare(applicationId, Qt::CaseInsensitive) == 0)
                return record.entry;
        }
    }
    // Empty keys are dropped and duplicates removed ignoring case, so each key is tried once, with
    // the class before the instance.
    QStringList keys;
    for (const QString& key : {className, classInstance}) {
        if (!key.isEmpty() && !keys.contains(key, Qt::CaseInsensitive))
            keys.append(key);
    }
    // Every StartupWMClass match across all records is tried before any id match, so a declared
    // class beats a coincidental id.
    for (const QString& key : keys) {
        for (const Record& record : m_records) {
            if (!record.startupWmClass.isEmpty() &&
                record.startupWmClass.compare(key, Qt::CaseInsensitive) == 0)
                return record.entry;
        }
    }
    for (const QString& key : keys) {
        for (const Record& record : m_records) {
            // The dotted suffix lets class "TextEditor" find "org.gnome.TextEditor", while
            // "Editor" alone does not match it.
            if (record.entry.id.compare(key, Qt::CaseInsensitive) == 0 ||
                record.entry.id.endsWith(QLatin1Char('.') + key, Qt::CaseInsensitive))
                return record.entry;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
