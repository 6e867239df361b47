/*
 * Paints a widget as a rounded rectangle, filling first and then stroking, and skips either part
 * when its colour is invalid or fully transparent. The setters repaint only through update().
 */
#include "ui/dashboard/RoundedBox.h"

#include "ui/design/Painting.h"

#include <QPainter>

namespace quorvel {

RoundedBox::RoundedBox(double radius, const QColor& fill, const QColor& stroke, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_stroke(stroke)
    , m_strokeWidth(Painting::hairline) {}

void RoundedBox::setFill(const QColor& fill) {
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void RoundedBox::setStroke(const QColor& stroke, double width) {
    m_stroke = stroke;
    m_strokeWidth = width;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (m_fill.isValid() && m_fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }
    if (m_stroke.isValid() && m_stroke.alpha() > 0) {
        // Inside the border: the pen's centre half a line in.
        const double inset = m_strokeWidth / 2;
        painter.setPen(QPen(m_stroke, m_strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), m_radius - inset,
                                m_radius - inset);
    }
}

} // namespace quorvel
