#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel {

/// Fits a window into the usable area of its screen: the wanted minimum and default sizes where
/// they fit, else as much as the area holds once the window manager's frame is counted, and a
/// place that centres the framed window in the area without leaving it.
///
///     const WindowFit fit = WindowFit::into({800, 600}, {900, 700}, screen->availableGeometry(),
///                                           frameMargins);
struct WindowFit {
    QSize minimum;
    QSize size;
    QPoint topLeft; ///< of the window's contents (inside the frame)

    static WindowFit into(QSize wantedMinimum, QSize wantedSize, QRect available, QMargins frame);
};

} // namespace quorvel
