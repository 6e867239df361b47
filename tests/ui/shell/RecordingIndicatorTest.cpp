// The recording indicator: the ring's geometry and colours per state and level, the panel's place,
// and the controller's show, update and hide on the offscreen platform.
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/FloatingPanelController.h"
#include "ui/shell/GlowingRingModel.h"
#include "ui/shell/GlowingRingView.h"
#include "ui/shell/RecordingIndicatorViewModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

const QSizeF indicatorSize(48, 48);

TEST(GlowingRingModel, ProcessingIsGreenSmallerAndCalmer) {
    const GlowingRingModel listening{RecordingState::recording, 0.3f};
    const GlowingRingModel processing{RecordingState::processing, 0.3f};
    const GlowingRingModel handsFree{RecordingState::processingHandsFree, 0.3f};
    // Palettes are compared by address, so each state must hand back the shared static palette
    // object itself, not an equal copy. Idle gets the listening palette.
    EXPECT_EQ(&listening.palette(), &GlowingRingModel::listeningPalette());
    EXPECT_EQ(&processing.palette(), &GlowingRingModel::processingPalette());
    EXPECT_EQ((&GlowingRingModel{RecordingState::idle, 0}.palette()), &GlowingRingModel::listeningPalette());
    EXPECT_EQ(GlowingRingModel::processingPalette()[0], QColor::fromRgbF(0.55f, 1.0f, 0.65f));
    EXPECT_EQ(GlowingRingModel::listeningPalette()[1], QColor(Qt::white));
    // On every layer, processing draws at 0.8 of the listening radius. Hands-free processing
    // yields exactly the same path as processing at the same time value, 12.5.
    for (int layer = 0; layer < GlowingRingModel::layerCount; ++layer) {
        EXPECT_DOUBLE_EQ(processing.baseRadius(layer, indicatorSize),
                         0.8 * listening.baseRadius(layer, indicatorSize));
        EXPECT_EQ(handsFree.layerPath(layer, indicatorSize, 12.5),
                  processing.layerPath(layer, indicatorSize, 12.5));
    }
    // 15.9 is layer 4's base radius at a 48-pixel width.
    EXPECT_DOUBLE_EQ(listening.baseRadius(4, indicatorSize), 15.9);
    // With the time-dependent terms at rest the wobble amplitude scales by 0.6.
    const double angle = 0.4;
    // The last argument is the time. Subtracting each state's own base radius leaves only the
    // wobble, so the 0.8 radius factor stays out of the 0.6 comparison.
    const double wobbleListening =
        listening.radius(2, angle, indicatorSize, 0) - listening.baseRadius(2, indicatorSize);
    const double wobbleProcessing =
        processing.radius(2, angle, indicatorSize, 0) - processing.baseRadius(2, indicatorSize);
    EXPECT_NEAR(wobbleProcessing, 0.6 * wobbleListening, 1e-9);
}

// The cases fit a clamp of the level into 0 to 1, then 0.45 + 0.55 × level. So 0.5 gives 0.725,
// −0.5 clamps to 0 (0.45) and 7 clamps to 1 (1.0). Silence keeps a gain of 0.45.
TEST(GlowingRingModel, LevelIsClampedAndSilenceStillWobbles) {
    const struct {
        float level;
        double gain;
    } cases[] = {{-0.5f, 0.45}, {0.0f, 0.45}, {0.5f, 0.725}, {1.0f, 1.0}, {7.0f, 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ((GlowingRingModel{RecordingState::recording, c.level}.levelGain()), c.gain)
            << c.level;
}

TEST(GlowingRingModel, ScalesByWidthAndClosesEachLayerOnItsFirstPoint) {
    const GlowingRingModel ring{RecordingState::recording, 0.2f};
    // Scale follows the width: 90 / 48 = 1.875. Layer 0's base radius of 9.5 becomes 17.8125.
    EXPECT_DOUBLE_EQ(GlowingRingModel::scale(QSizeF(90, 90)), 1.875);
    EXPECT_DOUBLE_EQ(ring.baseRadius(0, QSizeF(90, 90)), 1.875 * 9.5);
    // A 96 by 48 box. The path holds 120 sampled points plus a closing copy of the first, 121 in
    // all.
    const QPolygonF wide = ring.layerPath(1, QSizeF(96, 48), 3.0);
    ASSERT_EQ(wide.size(), 121);
    EXPECT_EQ(wide.first(), wide.last());
    // Centred on both axes although only the width scales.
    double sumX = 0, sumY = 0;
    // Only the 120 distinct points are averaged, so the repeated first point is not counted twice.
    for (int i = 0; i < 120; ++i) {
        sumX += wide[i].x();
        sumY += wide[i].y();
    }
    EXPECT_NEAR(sumX / 120, 48, 1.0);
    EXPECT_NEAR(sumY / 120, 24, 1.0);
}

// x centres the 48-pixel panel: (1920 − 48) / 2 = 936. y sits 8 below the usable top: 32 + 8 = 40.
// On the second screen this gives 1920 + (1280 − 48) / 2 = 2536 and 0 + 8 = 8. With no screen at
// all the origin is (0, 0).
TEST(RecordingIndicatorViewModel, PanelSitsCentredJustBelowTheTopOfTheUsableArea) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect usable(0, 32, 1920, 1048); // a top panel of 32 pixels
    EXPECT_EQ(RecordingIndicatorViewModel::panelOrigin(screen, usable), QPoint(936, 40));
    EXPECT_EQ(
        RecordingIndicatorViewModel::panelOrigin(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)),
        QPoint(2536, 8));
    EXPECT_EQ(RecordingIndicatorViewModel::panelOrigin(std::nullopt, std::nullopt), QPoint(0, 0));
}

// hide and a level update before any show change nothing: there is no panel and the level stays 0.
TEST(FloatingPanelController, BuildsOncePerDictationAndForgetsThePanelOnHide) {
    FloatingPanelController controller;
    QSignalSpy panelChanges(&controller, &FloatingPanelController::panelChanged);
    controller.hide();
    controller.updateAudioLevel(0.5f);
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(controller.viewModel().audioLevel(), 0.0f);

    controller.show(RecordingState::recording, 0);
    ASSERT_TRUE(controller.isShown());
    QPointer<FloatingPanel> first = controller.panel();
    // The panel has to float above other windows without frame, focus or input, and outside
    // window-manager control.
    const Qt::WindowFlags flags = first->windowFlags();
    for (Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(first->size(), QSize(48, 48));
    EXPECT_TRUE(controller.hostingView()->isAnimating());

    // Moving the panel and then showing again checks three things. The second show reuses the
    // panel without moving it back, switches the ring's state, and resets the level to 0 although
    // 0.25 was set just before.
    first->move(10, 10);
    controller.updateAudioLevel(0.25f);
    controller.show(RecordingState::processing, 0);
    EXPECT_EQ(controller.panel(), first.data());
    EXPECT_EQ(first->pos(), QPoint(10, 10));
    EXPECT_EQ(controller.hostingView()->model().state, RecordingState::processing);
    EXPECT_EQ(controller.hostingView()->model().audioLevel, 0.0f);
    controller.updateAudioLevel(0.4f);
    EXPECT_EQ(controller.hostingView()->model().state, RecordingState::processing);
    EXPECT_EQ(controller.hostingView()->model().audioLevel, 0.4f);

    // Taken before hide because hostingView() returns nullptr afterwards. It is read only before
    // deferred deletes run.
    GlowingRingView* ring = controller.hostingView();
    controller.hide();
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_EQ(controller.hostingView(), nullptr);
    // Runs the queued deletions so the QPointer to the old panel reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    controller.show(RecordingState::recording, 0);
    EXPECT_TRUE(controller.isShown());
    EXPECT_NE(controller.panel(), nullptr);
    // The spy has counted from before the first hide, across every show and hide above.
    EXPECT_EQ(panelChanges.size(), 3);
}

} // namespace
} // namespace quorvel
