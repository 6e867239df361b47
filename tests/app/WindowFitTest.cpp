/*
 * Checks WindowFit::into with a wanted minimum of 800x600 and size of 900x700. For each area it
 * checks the resulting minimum and size, that the framed window lies inside the area, and that it
 * is centred horizontally to within a pixel.
 */
#include "app/WindowFit.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(WindowFit, KeepsTheWantedSizesWhereTheyFitAndStaysInsideTheArea) {
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* what;
        QRect available;
        QSize minimum;
        QSize size;
    };
    // The 4, 30, 4, 4 frame adds 8 to the width and 34 to the height: an 850x680 area leaves
    // 842x646, which keeps the 800x600 minimum, while a 640x400 area shrinks both to 632x366.
    const Case cases[] = {
        {"a roomy screen", QRect(0, 0, 1920, 1050), QSize(800, 600), QSize(900, 700)},
        {"a 1280x800 screen at 200 %", QRect(0, 0, 640, 400), QSize(632, 366), QSize(632, 366)},
        {"wide enough, too low", QRect(0, 24, 1280, 576), QSize(800, 542), QSize(900, 542)},
        {"a second screen to the right", QRect(1920, 0, 1024, 768), QSize(800, 600), QSize(900, 700)},
        {"the default only too large", QRect(0, 0, 850, 680), QSize(800, 600), QSize(842, 646)},
    };
    for (const Case& c : cases) {
        const WindowFit fit = WindowFit::into({800, 600}, {900, 700}, c.available, frame);
        EXPECT_EQ(fit.minimum, c.minimum) << c.what;
        EXPECT_EQ(fit.size, c.size) << c.what;
        const QRect framed = QRect(fit.topLeft, fit.size).marginsAdded(frame);
        EXPECT_TRUE(c.available.contains(framed)) << c.what;
        // Centred wherever there is room to spare.
        EXPECT_LE(std::abs(framed.center().x() - c.available.center().x()), 1) << c.what;
    }
}

} // namespace
} // namespace quorvel::test
