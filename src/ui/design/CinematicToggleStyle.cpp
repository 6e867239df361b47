/*
 * Paints a switch with QPainter from a slide position. Its colours are function-local statics, and
 * the glow is drawn as rings. Track and knob colours are blended by the clamped position, while
 * the knob's place uses the raw one.
 */
#include "ui/design/CinematicToggleStyle.h"

#include "ui/design/Color.h"
#include "ui/design/ToggleModel.h"

#include <QPainter>

#include <algorithm>

namespace quorvel {

const QColor& CinematicToggleStyle::trackOff() {
    static const QColor color = QColor::fromRgbF(0.17f, 0.17f, 0.17f);
    return color;
}
const QColor& CinematicToggleStyle::trackOn() {
    static const QColor color = QColor::fromRgbF(0.024f, 0.31f, 0.22f);
    return color;
}
const QColor& CinematicToggleStyle::knobOff() {
    static const QColor color = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    return color;
}
const QColor& CinematicToggleStyle::knobOn() {
    static const QColor color = QColor::fromRgbF(0.2f, 0.83f, 0.6f);
    return color;
}
const QColor& CinematicToggleStyle::glowOn() {
    static const QColor color = QColor::fromRgbF(0.2f, 0.83f, 0.6f, 0.4f);
    return color;
}
const QColor& CinematicToggleStyle::knobShadow() {
    static const QColor color = QColor::fromRgbF(0, 0, 0, 0.25f);
    return color;
}

void CinematicToggleStyle::paint(QPainter& painter, const QRectF& track, double position) {
    // Colours and glow use t, but the knob's place below uses the raw position, so a spring
    // overshoot still moves the knob.
    const double t = std::clamp(position, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = track.height() / 2;

    // QPainter has no blur: the glow is hairline rings around the track whose opacity falls
    // with the square of their distance, which reads as a soft shadow of radius 6.
    if (t > 0) {
        painter.setBrush(Qt::NoBrush);
        for (int step = 1; step <= glowRadius; ++step) {
            // With glowRadius 6, ring 1 has falloff 6/7 and ring 6 has 1/7; at t = 1, ring 1's
            // alpha is 0.4 × 0.73 × 0.5 ≈ 0.15.
            const double falloff = 1.0 - double(step) / (glowRadius + 1);
            QColor glow = glowOn();
            glow.setAlphaF(float(glowOn().alphaF() * t * falloff * falloff * 0.5));
            painter.setPen(QPen(glow, 1.0));
            // Growing by half a pixel less than the step centres the 1-pixel pen on the ring, and
            // the corner radii grow with it so the rings stay concentric.
            const double grow = step - 0.5;
            painter.drawRoundedRect(track.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(Color::mix(trackOff(), trackOn(), t));
    painter.drawRoundedRect(track, radius, radius);

    const double knobX = track.left() + ToggleModel::knobX(position);
    const QRectF knob(knobX, track.top() + ToggleModel::knobInset, ToggleModel::knobDiameter,
                      ToggleModel::knobDiameter);
    painter.setBrush(knobShadow());
    // The shadow is the knob moved down 1 pixel and made 1 pixel wider and taller. It is drawn
    // first, so the knob covers all of it except its lower edge.
    painter.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Color::mix(knobOff(), knobOn(), t));
    painter.drawEllipse(knob);
    painter.restore();
}

} // namespace quorvel
