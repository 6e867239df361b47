#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quorvel {

/// Maps the symbol names the interface uses ("mic.fill", "doc.on.doc", "gear") to icons of the
/// Adwaita theme's symbolic set, read from the theme's own files whatever icon theme the desktop
/// uses, or to our own drawings in the same style where Adwaita has none that reads right. `SymbolIcons`
/// draws them tinted; this class only knows names and files (Qt Core).
///
/// Add a symbol by adding a row to the table in SymbolTable.cpp; a symbol without a row draws
/// nothing and is logged once.
class SymbolTable {
public:
    /// The Adwaita icon name for `symbol` ("user-home-symbolic" for "house"), or nothing.
    static std::optional<QString> iconName(QStringView symbol);
    /// The scalable SVG file of `symbol` under the data folders ($XDG_DATA_DIRS/icons/Adwaita) or
    /// among the program's resources (":/quorvel/symbols"), or nothing when the symbol has no
    /// row or the theme is not installed.
    static std::optional<QString> filePath(QStringView symbol);
    /// Every symbol name of the table, in table order.
    static QStringList symbols();
};

} // namespace quorvel
