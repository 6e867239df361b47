#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorvel {

/// Shared painting of the design's shapes: hairlines and rounded boxes are painted, since style
/// sheet borders come in whole pixels only.
struct Painting {
    /// The design's hairline width (0.5 points).
    static constexpr double hairline = 0.5;

    /// A rounded rectangle filled with `fill` (skipped when invalid or transparent) and stroked
    /// inside its border with a hairline of `stroke` (skipped when invalid).
    static void roundedBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                           const QColor& stroke = QColor());
    /// A full-width line `hairline` high at the top of `rect`.
    static void hairlineRule(QPainter& painter, const QRectF& rect, const QColor& color);
};

} // namespace quorvel
