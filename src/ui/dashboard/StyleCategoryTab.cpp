/*
 * Paints a category tab with no chrome whose look follows a selected flag. The page sets the flag,
 * and the tab only repaints.
 */
#include "ui/dashboard/StyleCategoryTab.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"

#include <QPainter>

namespace quorvel {

StyleCategoryTab::StyleCategoryTab(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setFont(Font::qvSubtitle());
    setCursor(Qt::PointingHandCursor);
    // A fixed size holds the tab at its size hint. The bar spans the widget's width, so it is
    // exactly as wide as the title's advance.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StyleCategoryTab::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize StyleCategoryTab::sizeHint() const {
    const QFontMetrics metrics(font());
    // The height is the font height plus 6 and 2. For a font 17 high that gives 25, with the bar
    // filling y 23 to 25.
    return {metrics.horizontalAdvance(text()), metrics.height() + barSpacing + barHeight};
}

void StyleCategoryTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(m_selected ? Color::qvTextPrimary() : Color::qvTextSecondary());
    painter.drawText(QRect(0, 0, width(), metrics.height()), Qt::AlignCenter, text());
    if (m_selected)
        painter.fillRect(QRect(0, metrics.height() + barSpacing, width(), barHeight), Color::qvTextPrimary());
}

} // namespace quorvel
