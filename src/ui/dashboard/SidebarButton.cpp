/*
 * Paints a sidebar tab as a flat button: a symbol pixmap, then the elided title inside fixed
 * padding, with a rounded raised fill behind the whole row when selected. sizeHint adds up the
 * same padding, symbol size and spacing that paintEvent uses, so the hint fits what is drawn.
 */
#include "ui/dashboard/SidebarButton.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/SymbolIcons.h"

#include <QPainter>

namespace quorvel {

namespace {
constexpr int paddingX = 12;
constexpr int paddingY = 6;
constexpr int symbolSize = 15;
constexpr int spacing = 8;
} // namespace

SidebarButton::SidebarButton(SidebarTab tab, const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
    , m_symbol(symbol) {
    setText(title);
    // The object name is "sidebar" plus the tab's raw value, for example "sidebarHome".
    setObjectName(QStringLiteral("sidebar") + SidebarTabs::rawValue(tab));
    setFont(Font::system(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void SidebarButton::setSelected(bool selected) {
    // Selecting the current state again causes no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize SidebarButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Example: a title 40 wide with a font height of 16 gives 24 + 15 + 8 + 40 = 87 by 12 + 16 + 4
    // = 32.
    return {2 * paddingX + symbolSize + spacing + metrics.horizontalAdvance(text()),
            2 * paddingY + std::max(metrics.height(), symbolSize) + 4};
}

void SidebarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_selected)
        Painting::roundedBox(painter, rect(), 6, Color::qvSurfaceRaised());
    // Selected symbols draw in the primary colour (the hierarchical look), others in secondary.
    const QColor color = m_selected ? Color::qvTextPrimary() : Color::qvTextSecondary();
    const QRect content = rect().adjusted(paddingX, paddingY, -paddingX, -paddingY);
    // The symbol is centred on the content's middle, one pixel lower, and requested at the
    // screen's pixel ratio so it stays sharp on dense displays.
    painter.drawPixmap(QPoint(content.left(), content.center().y() - symbolSize / 2 + 1),
                       SymbolIcons::pixmap(m_symbol, symbolSize, color, devicePixelRatioF()));
    painter.setPen(color);
    painter.setFont(font());
    const QRect titleRect = content.adjusted(symbolSize + spacing, 0, 0, 0);
    // A title wider than the space left after the symbol is cut off with an ellipsis on the right.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, titleRect.width()));
}

} // namespace quorvel
