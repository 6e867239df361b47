#pragma once

#include "platform/LoginItems.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

/// LoginItems through an XDG autostart entry, `$XDG_CONFIG_HOME/autostart/quorvel.desktop`,
/// which desktops read at login and which starts `executable`.
///
/// On: the entry exists (a link is followed), can be read, and is neither `Hidden=true` nor
/// switched off by `X-GNOME-Autostart-enabled=false`. Turning on writes a fresh entry (atomically;
/// a link in its place is replaced, never written through) unless it is already on; turning off
/// removes an entry that is on (a link itself, never its target) and leaves one that is already
/// off alone, since a hidden entry may be what masks a system-wide one. Main thread.
class XdgAutostartLoginItems final : public LoginItems {
public:
    /// `executable` empty: the running program.
    explicit XdgAutostartLoginItems(QString entryPath = defaultEntryPath(), QString executable = QString());

    /// `$XDG_CONFIG_HOME/autostart/quorvel.desktop`.
    static QString defaultEntryPath();

    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    /// The entry that starts `executable`; nothing when the path cannot be written into one (a
    /// line break in it).
    static std::optional<QByteArray> entryText(const QString& executable);
    /// `program` as the one argument of an Exec line: in double quotes with `"`, `` ` ``, `$` and
    /// `\` escaped, `%` doubled, then backslashes escaped again as the value's own escapes.
    static QString execArgument(const QString& program);

    QString entryPath() const { return m_entryPath; }

private:
    QString m_entryPath;
    QString m_executable;
};

} // namespace quorvel
