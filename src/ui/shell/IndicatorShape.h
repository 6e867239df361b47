#pragma once

#include <QImage>
#include <QRegion>

namespace quorvel {

/// The shape of a window that cannot be translucent (no compositing manager): the pixels of a
/// painted frame that show, so that no unpainted pixel (black on such a screen) ever does.
class IndicatorShape {
public:
    /// The logical pixels of `frame` whose every device pixel is above half opacity. `frame` is
    /// premultiplied ARGB at its device pixel ratio.
    static QRegion paintedRegion(const QImage& frame);
};

} // namespace quorvel
