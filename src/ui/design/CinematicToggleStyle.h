#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorvel {

/// The look of every on/off switch: its six colours and how a switch is painted at a slide
/// position. `QVToggle` is the control that uses it. Colours are created once, on first use.
class CinematicToggleStyle {
public:
    static const QColor& trackOff();   ///< white level 0.17
    static const QColor& trackOn();    ///< sRGB 0.024, 0.31, 0.22
    static const QColor& knobOff();    ///< white level 0.35
    static const QColor& knobOn();     ///< sRGB 0.2, 0.83, 0.6
    static const QColor& glowOn();     ///< the knob-on colour at opacity 0.4
    static const QColor& knobShadow(); ///< black at opacity 0.25

    /// Room around the track for the glow (its shadow radius).
    static constexpr int glowRadius = 6;

    /// Paints the 40 x 22 track at `track` with the knob at `position` (0 off ... 1 on; the spring
    /// may pass the ends briefly). Colours and glow follow the position, clamped to 0...1.
    static void paint(QPainter& painter, const QRectF& track, double position);
};

} // namespace quorvel
