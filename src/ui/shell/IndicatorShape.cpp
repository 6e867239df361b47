/*
 * Turns a painted frame into a window region of logical pixels. The frame is converted to
 * premultiplied ARGB. A logical pixel is kept only if every device pixel it touches, even partly,
 * has alpha above 127. The kept pixels of each row are merged into horizontal runs one pixel high
 * and added to the region.
 */
#include "ui/shell/IndicatorShape.h"

#include <QRect>

#include <cmath>

namespace quorvel {

QRegion IndicatorShape::paintedRegion(const QImage& frame) {
    const QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double ratio = image.devicePixelRatio();
    // The floor drops a logical pixel at the edge that the device pixels only partly fill.
    const int width = static_cast<int>(std::floor(image.width() / ratio));
    const int height = static_cast<int>(std::floor(image.height() / ratio));
    // The device pixels a logical pixel covers, also partly: a mask is set in logical pixels, and
    // any device pixel under it that was not painted would show.
    auto span = [ratio](int logical, int limit) {
        const int first = static_cast<int>(std::floor(logical * ratio));
        // For example, at ratio 1.5, logical 0 spans device pixels 0 through ceil(1.5) - 1 = 1,
        // and logical 1 spans floor(1.5) = 1 through ceil(3.0) - 1 = 2. Device pixel 1 is
        // therefore checked for both.
        const int last = std::min(limit, static_cast<int>(std::ceil((logical + 1) * ratio))) - 1;
        return std::pair{first, last};
    };
    auto covered = [&](int x, int y) {
        const auto [left, right] = span(x, image.width());
        const auto [top, bottom] = span(y, image.height());
        for (int row = top; row <= bottom; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int column = left; column <= right; ++column) {
                if (qAlpha(line[column]) <= 127)
                    return false;
            }
        }
        return true;
    };
    QRegion region;
    for (int y = 0; y < height; ++y) {
        int runStart = -1;
        // The loop runs one step past the last column, where `in` is false, so a run that reaches
        // the right edge is still closed and added.
        for (int x = 0; x <= width; ++x) {
            const bool in = x < width && covered(x, y);
            if (in && runStart < 0)
                runStart = x;
            else if (!in && runStart >= 0) {
                region += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return region;
}

} // namespace quorvel
