/*
 * Computes a window's minimum size, size and content position from its wanted sizes, the screen's
 * usable area and the window manager's frame.
 */
#include "app/WindowFit.h"

#include <algorithm>

namespace quorvel {

WindowFit WindowFit::into(QSize wantedMinimum, QSize wantedSize, QRect available, QMargins frame) {
    // The room is at least 1x1, so an area smaller than its frame still yields a positive size.
    const QSize room = available.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    WindowFit fit;
    fit.minimum = wantedMinimum.boundedTo(room);
    // The size never drops below the clipped minimum; for example, a wanted 900x700 with a
    // 30-pixel top frame in a 1000x700 area becomes 900x670.
    fit.size = wantedSize.boundedTo(room).expandedTo(fit.minimum);
    QRect framed(QPoint(), fit.size.grownBy(frame));
    framed.moveCenter(available.center());
    // QRect::right() is left + width - 1, hence the +1; std::max keeps a window wider than the
    // area pinned to the area's left edge.
    framed.moveLeft(std::clamp(framed.left(), available.left(),
                               std::max(available.left(), available.right() + 1 - framed.width())));
    framed.moveTop(std::clamp(framed.top(), available.top(),
                              std::max(available.top(), available.bottom() + 1 - framed.height())));
    fit.topLeft = framed.topLeft() + QPoint(frame.left(), frame.top());
    return fit;
}

} // namespace quorvel
