/*
 * Paints one tinted symbol pixmap from SymbolIcons at the widget's device pixel ratio, centred in
 * the widget. Setting the symbol or the colour repaints only when the value actually differs.
 */
#include "ui/design/QVSymbol.h"

#include "ui/design/SymbolIcons.h"

#include <QPainter>

namespace quorvel {

QVSymbol::QVSymbol(const QString& symbol, int pixelSize, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pixelSize(pixelSize)
    , m_color(color) {
    setMinimumSize(pixelSize, pixelSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QVSymbol::setSymbol(const QString& symbol) {
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void QVSymbol::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize QVSymbol::sizeHint() const {
    // expandedTo lets a larger minimum size set by the caller, such as a wider column, grow the
    // hint beyond the glyph square.
    return QSize(m_pixelSize, m_pixelSize).expandedTo(minimumSize());
}

void QVSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap image = SymbolIcons::pixmap(m_symbol, m_pixelSize, m_color, devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - m_pixelSize) / 2, (height() - m_pixelSize) / 2), image);
}

} // namespace quorvel
