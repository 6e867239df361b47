// The shape of the indicator's window without a compositor: only pixels painted above half
// opacity, and at a device pixel ratio above 1 only logical pixels whose every device pixel is.
#include "ui/shell/IndicatorShape.h"
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/GlowingRingView.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

QImage frame(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

TEST(IndicatorShape, TakesThePixelsAboveHalfOpacity) {
    QImage image = frame({6, 2}, 1.0);
    image.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    image.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    image.setPixelColor(2, 0, QColor(0, 0, 255, 127));
    image.setPixelColor(4, 1, QColor(0, 0, 0, 200)); // dark but painted
    image.setPixelColor(5, 1, QColor(0, 0, 0, 200));
    const QRegion expected = QRegion(0, 0, 2, 1) + QRegion(4, 1, 2, 1);
    EXPECT_EQ(IndicatorShape::paintedRegion(image), expected);
}

TEST(IndicatorShape, AtTwiceTheDensityKeepsOnlyWhollyPaintedLogicalPixels) {
    QImage image = frame({3, 1}, 2.0);
    // Logical pixel 0: all four device pixels; 1: three of four; 2: none.
    for (const QPoint device :
         {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1), QPoint(2, 0), QPoint(3, 0), QPoint(2, 1)})
        image.setPixelColor(device, Qt::white);
    EXPECT_EQ(IndicatorShape::paintedRegion(image), QRegion(0, 0, 1, 1));
}

TEST(IndicatorShape, AShapedPanelDrawsOpaqueCoreStrokesInsideItsShape) {
    FloatingPanel panel(QSize(48, 48));
    panel.ringView()->setModel(GlowingRingModel{RecordingState::recording, 1.0f});
    panel.setShaped(true);
    EXPECT_FALSE(panel.ringView()->hasGlow());
    const QRegion shape = panel.shape();
    ASSERT_FALSE(shape.isEmpty());
    // Every pixel inside the shape is painted opaque; the ring leaves its centre and corners out.
    QImage painted = frame({48, 48}, 1.0);
    {
        QPainter painter(&painted);
        panel.ringView()->paintFrame(painter);
    }
    for (const QRect& rect : shape) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                ASSERT_EQ(qAlpha(painted.pixel(x, y)), 255) << x << "," << y;
        }
    }
    // And every painted pixel is inside it: the shape is the frame's own, the centre in or out
    // with the strokes (at full level the wobbling layers can cross it), the corners never in.
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (qAlpha(painted.pixel(x, y)) == 255)
                ASSERT_TRUE(shape.contains(QPoint(x, y))) << x << "," << y;
        }
    }
    EXPECT_EQ(shape.contains(QPoint(24, 24)), qAlpha(painted.pixel(24, 24)) == 255);
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));

    panel.setShaped(false);
    EXPECT_TRUE(panel.shape().isEmpty());
    EXPECT_TRUE(panel.ringView()->hasGlow());
}

} // namespace
} // namespace quorvel::test
