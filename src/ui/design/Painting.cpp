/*
 * Paints the design's rounded boxes and hairline rules. Each call wraps its drawing in
 * save()/restore(), so the caller's pen, brush and render hints come back unchanged.
 */
#include "ui/design/Painting.h"

#include <QPainter>

namespace quorvel {

void Painting::roundedBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                          const QColor& stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.isValid() && fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
    }
    if (stroke.isValid()) {
        // Stroked inside the border: the pen's centre sits half a line in.
        const double inset = hairline / 2;
        painter.setPen(QPen(stroke, hairline));
        painter.setBrush(Qt::NoBrush);
        // Example: a 100-wide box with radius 8 is stroked on a 99.5-wide path with radius 7.75.
        // The outer edge of the 0.5 pen then lies on the rect's edge.
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    painter.restore();
}

void Painting::hairlineRule(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A filled rectangle rather than a drawn line, so the rule covers exactly `hairline` below the
    // rect's top edge.
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), hairline), color);
    painter.restore();
}

} // namespace quorvel
