/*
 * Reads and writes the autostart desktop entry at m_entryPath. isEnabled() treats the entry as on
 * when it is a readable file whose [Desktop Entry] group neither hides it nor turns it off.
 * setEnabled() deletes the file to disable it, or writes entryText() atomically to enable it, and
 * returns a user-facing sentence on failure. The Exec line is built by execArgument, which quotes
 * and escapes the binary's path.
 */
#include "platform/desktop/XdgAutostartLoginItems.h"

#include "base/ComponentLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("loginitems", "LoginItems: ");
    return instance;
}

// The keys of the [Desktop Entry] group that say whether the entry runs: Hidden=true (the
// standard) and GNOME's own switch.
bool entrySaysOff(const QByteArray& text) {
    bool inMainGroup = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // Each group header switches the scan on or off, so keys in other groups, such as actions,
        // are ignored.
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        // Lines without '=' are not key lines and are skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Values are matched exactly once trimmed: "Hidden = true" counts as off, "Hidden=True"
        // does not.
        if (key == "Hidden" && value == "true")
            return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return true;
    }
    return false;
}
} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString entryPath, QString executable)
    : m_entryPath(std::move(entryPath))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable)) {}

QString XdgAutostartLoginItems::defaultEntryPath() {
    // For example, ~/.config/autostart/quorvel.desktop when the generic config location is
    // ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quorvel.desktop");
}

bool XdgAutostartLoginItems::isEnabled() const {
    // QFileInfo and QFile follow a link: a link to a readable entry counts as that entry.
    const QFileInfo info(m_entryPath);
    // A missing path or a directory counts as not enabled.
    if (!info.exists() || !info.isFile())
        return false;
    QFile file(m_entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 64 KiB is scanned for keys.
    return !entrySaysOff(file.read(64 * 1024));
}

std::optional<QString> XdgAutostartLoginItems::setEnabled(bool enabled) {
    // Returns nullopt both when nothing needs doing and on success; a string always means failure.
    if (enabled == isEnabled())
        return std::nullopt;
    const QFileInfo info(m_entryPath);
    if (!enabled) {
        // Disabling deletes the entry rather than writing Hidden=true, so an entry that was only
        // switched off is replaced with a fresh one the next time it is enabled.
        if (!QFile::remove(m_entryPath)) {
            log().warning(QStringLiteral("could not remove %1").arg(m_entryPath));
            return QStringLiteral("Could not remove the autostart entry %1.").arg(m_entryPath);
        }
        return std::nullopt;
    }

    const std::optional<QByteArray> text = entryText(m_executable);
    // A line break in the path would end the Exec line and begin a new key.
    if (!text)
        return QStringLiteral("The program's path cannot be written into an autostart entry.");
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Could not create the folder %1.").arg(folder);
    // QSaveFile writes to the target of a link; the entry replaces the link instead.
    if (info.isSymLink() && !QFile::remove(m_entryPath))
        return QStringLiteral("Could not replace the autostart entry %1.").arg(m_entryPath);
    QSaveFile file(m_entryPath);
    // The || chain skips commit() after a failed step, and QSaveFile then discards its temporary
    // file, leaving any old entry untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.commit()) {
        log().warning(QStringLiteral("could not write %1: %2").arg(m_entryPath, file.errorString()));
        return QStringLiteral("Could not write the autostart entry %1.").arg(m_entryPath);
    }
    return std::nullopt;
}

// Example: /opt/q$ becomes "/opt/q\$" after quoting, then "/opt/q\\$" once backslashes are doubled
// for the string value. A % is doubled so it is not read as a field code.
QString XdgAutostartLoginItems::execArgument(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    // The Exec value is itself a string value, whose escapes come on top of the quoting.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return quoted;
}

std::optional<QByteArray> XdgAutostartLoginItems::entryText(const QString& executable) {
    // Rejected instead of escaped; setEnabled turns this into its message about the path.
    if (executable.contains(u'\n') || executable.contains(u'\r'))
        return std::nullopt;
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Quorvel\n";
    text += "Comment=Dictation into any application\n";
    text += "Exec=" + execArgument(executable).toUtf8() + "\n";
    text += "Icon=quorvel\n";
    text += "Terminal=false\n";
    // Written as true so that entrySaysOff reads a fresh entry as on.
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

} // namespace quorvel
