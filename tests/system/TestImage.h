#pragma once

// The picture the clipboard-owner fixture puts on the clipboard, rebuilt by tests to compare
// what comes back pixel for pixel. Smooth gradients with fine detail, so it compresses about as
// well as a screenshot does.

#include <QImage>

namespace quorvel::test {

inline QImage clipboardTestImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int red = x * 255 / width;
            const int green = y * 255 / height;
            const int blue = ((x / 8) ^ (y / 8)) & 1 ? 200 : (x * 7 + y * 13) & 0xff;
            line[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

} // namespace quorvel::test
