#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

/// The desktop entries (`*.desktop` under the XDG applications folders) of installed
/// applications, to name the application behind a window.
///
/// The folders are read once, on the first lookup. Main thread (or any one thread).
class DesktopEntryIndex {
public:
    struct Entry {
        QString id;   ///< the desktop-entry id without ".desktop" ("org.gnome.TextEditor")
        QString name; ///< Name, localized when the entry has a translation for the locale
    };

    /// `folders` defaults to the XDG applications folders in priority order.
    explicit DesktopEntryIndex(QStringList folders = {});

    /// The entry of the application whose windows carry this WM_CLASS, or whose toolkit
    /// application id is `applicationId`: an exact id first, then StartupWMClass, then an id
    /// that equals the class or ends with ".<class>" (case-insensitive).
    std::optional<Entry> find(const QString& className, const QString& classInstance,
                              const QString& applicationId = {});

private:
    struct Record {
        Entry entry;
        QString startupWmClass;
    };

    void load();

    QStringList m_folders;
    bool m_loaded = false;
    std::vector<Record> m_records;
};

} // namespace quorvel
