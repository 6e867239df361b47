/*
 * A one-pixel-high widget that stretches horizontally and paints a hairline rule in its colour,
 * leaving m_leadingInset free on the leading side.
 */
#include "ui/dashboard/Hairline.h"

#include "ui/design/Painting.h"

#include <QPainter>

namespace quorvel {

Hairline::Hairline(const QColor& color, int leadingInset, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_leadingInset(leadingInset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In right-to-left layouts the leading side is on the right. With width 300 and inset 16, the
    // line spans 0–284 there and 16–300 otherwise.
    const int start = layoutDirection() == Qt::RightToLeft ? 0 : m_leadingInset;
    Painting::hairlineRule(painter, QRectF(start, 0, width() - m_leadingInset, height()), m_color);
}

} // namespace quorvel
