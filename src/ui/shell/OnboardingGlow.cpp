/*
 * Makes the soft glow images for the onboarding pages. circle paints a stroked or filled circle
 * into a premultiplied ARGB image with a margin left for the blur, blurs it, and caches the result
 * under a key built from every parameter. blur comes close to a Gaussian with three rounds of a
 * running box average, first along every row and then along every column. boxPass handles one line
 * at a time and reuses one scratch buffer.
 */
#include "ui/shell/OnboardingGlow.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {

namespace {

// One box pass along a line of `count` pixels, `stride` apart; `line` holds 4 channels a pixel.
void boxPass(uchar* line, int count, int stride, int radius, std::vector<int>& scratch) {
    // Results go to scratch first because the running sum still needs the original pixels behind
    // the current one.
    scratch.assign(static_cast<size_t>(count) * 4, 0);
    const int window = 2 * radius + 1;
    for (int channel = 0; channel < 4; ++channel) {
        int sum = 0;
        // Pixels outside the image count as transparent.
        for (int i = 0; i <= radius && i < count; ++i)
            sum += line[i * stride + channel];
        for (int i = 0; i < count; ++i) {
            // The divisor is the full window even at the edges. For radius 2 (window 5), pixel 0
            // gets the sum of pixels 0..2 divided by 5.
            scratch[static_cast<size_t>(i) * 4 + channel] = sum / window;
            // The window slides one step: it adds the pixel at i+radius+1 and drops the one at
            // i-radius, so each pixel costs two steps whatever the radius.
            const int entering = i + radius + 1;
            const int leaving = i - radius;
            if (entering < count)
                sum += line[entering * stride + channel];
            if (leaving >= 0)
                sum -= line[leaving * stride + channel];
        }
    }
    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < 4; ++channel)
            line[i * stride + channel] = static_cast<uchar>(scratch[static_cast<size_t>(i) * 4 + channel]);
}

} // namespace

void OnboardingGlow::blur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull())
        return;
    // boxPass reads 4 bytes a pixel and blurs alpha and colour alike, which holds only for
    // premultiplied 32-bit pixels.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<int> scratch;
    const int width = image.width();
    const int height = image.height();
    const int rowStride = static_cast<int>(image.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(image.scanLine(y), width, 4, radius, scratch);
        // Columns start x*4 bytes into the first line and step by bytesPerLine, which may be
        // larger than width*4.
        for (int x = 0; x < width; ++x)
            boxPass(image.bits() + x * 4, height, rowStride, radius, scratch);
    }
}

QImage OnboardingGlow::circle(double diameter, double lineWidth, const QColor& color, double blurRadius,
                              qreal dpr) {
    const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(diameter)
                            .arg(lineWidth)
                            .arg(color.name(QColor::HexArgb))
                            .arg(blurRadius)
                            .arg(dpr);
    static QHash<QString, QImage> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    // Three box passes of radius r spread a point over about 3r: room enough on every side.
    const double margin = lineWidth / 2 + 3 * blurRadius + 2;
    const double side = diameter + 2 * margin;
    const int pixels = static_cast<int>(std::ceil(side * dpr));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        const QRectF circleRect(margin, margin, diameter, diameter);
        if (lineWidth > 0) {
            painter.setPen(QPen(color, lineWidth));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        }
        painter.drawEllipse(circleRect);
    }
    // The blur radius is turned into device pixels, so a radius of 8 at dpr 2 blurs by 16 pixels.
    blur(image, static_cast<int>(std::lround(blurRadius * dpr)));
    // The ratio is set after blurring, so deviceIndependentSize gives the logical side (170 in the
    // example above).
    image.setDevicePixelRatio(dpr);
    cache.insert(key, image);
    return image;
}

} // namespace quorvel
