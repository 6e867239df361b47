#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorvel {

/// Draws the interface's symbols (names as in SymbolTable: "mic.fill", "doc.on.doc") from the
/// Adwaita symbolic SVGs, tinted to one colour. Rendered pixmaps are cached by name, size, colour
/// and device pixel ratio. An unknown symbol or a missing theme gives a transparent pixmap of the
/// asked size (logged once per symbol), so a page never breaks for an icon. Main thread.
///
///     label->setPixmap(SymbolIcons::pixmap("waveform", 40, Color::qvTextTertiary()));
///     button->setIcon(SymbolIcons::icon("doc.on.doc", Color::qvTextSecondary()));
class SymbolIcons {
public:
    /// A square pixmap `pixelSize` logical pixels wide, rendered at `devicePixelRatio`.
    static QPixmap pixmap(const QString& symbol, int pixelSize, const QColor& color,
                          qreal devicePixelRatio = 0);
    /// An icon in `color`; its disabled mode uses `disabledColor` (qvTextTertiary when invalid).
    static QIcon icon(const QString& symbol, const QColor& color, const QColor& disabledColor = QColor());
    /// Whether the symbol has a row and its file exists.
    static bool isAvailable(const QString& symbol);
};

} // namespace quorvel
