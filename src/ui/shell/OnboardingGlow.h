#pragma once

#include <QColor>
#include <QImage>

namespace quorvel {

/// Soft glows behind the wizard's logo and lock: a circle stroked or filled, then blurred. QPainter
/// has no blur, so the circle is drawn into an image and blurred there (three box passes, close
/// to a Gaussian); the images are cached, since the glows never move. Main thread.
class OnboardingGlow {
public:
    /// A circle of `diameter` stroked with `lineWidth` (centred on the outline) in `color`, or
    /// filled when `lineWidth` is 0, blurred with `blurRadius`. The image is square, the circle
    /// at its centre, with room for the blur around it; its device pixel ratio is `dpr`.
    static QImage circle(double diameter, double lineWidth, const QColor& color, double blurRadius,
                         qreal dpr);

    /// Blurs `image` (ARGB32 premultiplied) in place with three box passes of `radius` pixels.
    static void blur(QImage& image, int radius);
};

} // namespace quorvel
