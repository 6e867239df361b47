/*
 * Holds a constant table that links each interface symbol name to an Adwaita icon name and folder,
 * or to one of the program's own resource drawings. find scans the table in order and returns the
 * first exact match; iconName and filePath both build on it, and symbols lists the table directly.
 * For own rows filePath builds the resource path. For Adwaita rows it searches the data folders
 * and then /usr/share. Nothing is cached here; SymbolIcons caches the rendered results.
 */
#include "ui/design/SymbolTable.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace quorvel {

namespace {

// All three fields point to string literals, which lets the table be constexpr and keeps every
// pointer valid for the whole run.
struct Row {
    const char* symbol;
    const char* icon;    ///< the Adwaita name, "-symbolic" left off
    // The context has two roles: it is the folder in the Adwaita path, and compared with `own` it
    // picks the resource path instead.
    const char* context; ///< the Adwaita folder, or `own` for our own drawing
};

/// Symbols Adwaita has nothing close to (its information icon is a light bulb, its "update
/// available" a badge): drawn by us in the same symbolic style, in the program's resources.
constexpr const char* own = "quorvel";

// Symbols that the interface draws, with the nearest Adwaita symbolic icon in meaning.
constexpr std::array rows{
    Row{"house", "user-home", "places"},
    Row{"scissors", "edit-cut", "actions"},
    Row{"textformat", "format-text-rich", "actions"},
    Row{"note.text", "text-x-generic", "mimetypes"},
    Row{"gear", "emblem-system", "emblems"},
    Row{"questionmark.circle", "dialog-question", "status"},
    Row{"waveform", "microphone-sensitivity-high", "status"},
    Row{"waveform.badge.mic", "audio-input-microphone", "devices"},
    Row{"waveform.circle.fill", "network-transmit-receive", "status"},
    Row{"bolt.fill", "thunderbolt", "devices"},
    Row{"checkmark", "object-select", "actions"},
    Row{"checkmark.circle.fill", "emblem-ok", "emblems"},
    Row{"circle", "radio", "ui"},
    Row{"speedometer", "power-profile-performance", "status"},
    Row{"doc.on.doc", "edit-copy", "actions"},
    Row{"doc.on.clipboard", "edit-paste", "actions"},
    Row{"trash", "user-trash", "places"},
    Row{"mic.fill", "audio-input-microphone", "devices"},
    Row{"plus", "list-add", "actions"},
    Row{"magnifyingglass", "system-search", "actions"},
    Row{"text.quote", "format-justify-left", "actions"},
    Row{"text.cursor", "insert-text", "actions"},
    Row{"xmark.circle.fill", "window-close", "ui"},
    Row{"pencil", "document-edit", "actions"},
    Row{"info.circle", "info-circle", own},
    Row{"info.circle.fill", "info-circle-filled", own},
    Row{"exclamationmark.triangle", "dialog-warning", "status"},
    Row{"exclamationmark.triangle.fill", "dialog-warning", "status"},
    Row{"chevron.right", "go-next", "actions"},
    Row{"eye", "view-reveal", "actions"},
    Row{"eye.slash", "view-conceal", "actions"},
    Row{"globe", "web-browser", "legacy"},
    Row{"lock.shield.fill", "security-high", "status"},
    Row{"hand.point.up.fill", "input-touchpad", "devices"},
    Row{"hand.raised.fill", "preferences-desktop-accessibility", "legacy"},
    Row{"arrow.up.circle.fill", "arrow-up-circle-filled", own},
    Row{"arrow.triangle.branch", "media-playlist-shuffle", "status"},
    Row{"power", "system-shutdown", "actions"},
    Row{"macwindow", "focus-windows", "ui"},
    Row{"keyboard", "input-keyboard", "devices"},
    Row{"keyboard.fill", "input-keyboard", "devices"},
    Row{"desktopcomputer", "computer", "devices"},
    Row{"cloud", "weather-overcast", "status"},
    Row{"play.fill", "media-playback-start", "actions"},
    Row{"stop.fill", "media-playback-stop", "actions"},
    Row{"person.circle", "avatar-default", "status"},
};

// A linear scan in which the first matching row wins, so a repeated symbol name would hide its
// later rows. Different symbols may share one icon, as keyboard and keyboard.fill do.
const Row* find(QStringView symbol) {
    for (const Row& row : rows) {
        // The match is exact and case-sensitive: "Mic.fill" finds no row.
        if (symbol == QLatin1String(row.symbol))
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<QString> SymbolTable::iconName(QStringView symbol) {
    if (const Row* row = find(symbol))
        return QString::fromLatin1(row->icon) + QStringLiteral("-symbolic");
    return std::nullopt;
}

std::optional<QString> SymbolTable::filePath(QStringView symbol) {
    const Row* row = find(symbol);
    if (!row)
        return std::nullopt;
    // Own rows skip the file search: the resource path is returned without checking that it
    // exists.
    if (QLatin1String(row->context) == QLatin1String(own))
        return QStringLiteral(":/quorvel/symbols/%1-symbolic.svg").arg(QLatin1String(row->icon));
    // For example, "gear" gives "icons/Adwaita/scalable/emblems/emblem-system-symbolic.svg", which
    // is then looked up under each data folder.
    const QString relative = QStringLiteral("icons/Adwaita/scalable/%1/%2-symbolic.svg")
                                 .arg(QLatin1String(row->context), QLatin1String(row->icon));
    // locate goes through the generic data folders in order and returns the first existing file,
    // or an empty string when none has it.
    QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    // This covers a data-folder list that leaves out /usr/share.
    if (path.isEmpty() && QFileInfo::exists(QStringLiteral("/usr/share/") + relative))
        path = QStringLiteral("/usr/share/") + relative;
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QStringList SymbolTable::symbols() {
    // One name per row, in the table's order.
    QStringList names;
    for (const Row& row : rows)
        names << QString::fromLatin1(row.symbol);
    return names;
}

} // namespace quorvel
