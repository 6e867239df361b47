// The recording indicator on xfwm4: what shows around the ring over a white window with the
// compositor off (no translucency: shaped) and on (translucent), following the compositor as it
// starts and stops; and the screen it goes to when the window in front is on a second monitor.
#include "DesktopFixtures.h"
#include "platform/x11/X11CompositorWatcher.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/FloatingPanelController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

bool inXfwm4Session() {
    return qEnvironmentVariable("QUORVEL_SESSION_WM") == QLatin1String("xfwm4") &&
           !qEnvironmentVariableIsEmpty("QUORVEL_SESSION_CONTROL");
}

struct Pixels {
    int black = 0; ///< dark pixels: unpainted ones of a window that cannot be translucent
    int ring = 0;  ///< pixels the ring tinted (not white)
    int white = 0;
};

// What the screen shows where the indicator is.
Pixels pixelsAround(const QWidget& panel) {
    const QRect area = panel.frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    Pixels pixels;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            const int brightest = std::max({colour.red(), colour.green(), colour.blue()});
            if (brightest < 100)
                ++pixels.black;
            else if (colour.red() > 245 && colour.green() > 245 && colour.blue() > 245)
                ++pixels.white;
            else
                ++pixels.ring;
        }
    }
    return pixels;
}

TEST(IndicatorXfwm4DesktopTest, NothingBlackAroundTheRingWithTheCompositorOffOrOn) {
    if (!inXfwm4Session())
        GTEST_SKIP() << "needs an xfwm4 desktop session (QUORVEL_SESSION_WM=xfwm4)";
    X11CompositorWatcher compositor;
    ASSERT_FALSE(compositor.isCompositing()) << "the session starts xfwm4 without its compositor";

    FloatingPanelController indicator;
    indicator.setCompositing(compositor.isCompositing());
    QObject::connect(&compositor, &CompositorWatcher::compositingChanged, &indicator,
                     &FloatingPanelController::setCompositing);

    // A white window under the indicator's place, at the top centre of the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget white(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    white.setAutoFillBackground(true);
    QPalette palette = white.palette();
    palette.setColor(QPalette::Window, Qt::white);
    white.setPalette(palette);
    white.setGeometry(screen.center().x() - 150, screen.top(), 300, 200);
    white.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&white, 5000));

    indicator.show(RecordingState::recording, 1.0f);
    FloatingPanel* panel = indicator.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 5000));
    ASSERT_TRUE(white.geometry().contains(panel->frameGeometry()));

    struct Step {
        const char* what;
        const char* compositor; ///< switched to before looking; null: as it is
        bool compositing;
    };
    const Step steps[] = {
        {"compositor off at start", nullptr, false},
        {"compositor started while shown", "on", true},
        {"compositor stopped while shown", "off", false},
    };
    for (const Step& step : steps) {
        if (step.compositor) {
            ASSERT_TRUE(sessionControl({QStringLiteral("compositor"), QString::fromLatin1(step.compositor)}));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return compositor.isCompositing() == step.compositing; }, 10000))
            << step.what;
        EXPECT_EQ(panel->isShaped(), !step.compositing) << step.what;
        // The window manager repaints the screen after the switch, on a loaded machine late.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const Pixels settled = pixelsAround(*panel);
                return settled.white > 200 && settled.ring > 40;
            },
            10000))
            << step.what << ": the ring over the window below";
        // Several frames, at different moments of the ring's motion.
        for (int frame = 0; frame < 5; ++frame) {
            QTest::qWait(frame == 0 ? 500 : 90);
            const Pixels pixels = pixelsAround(*panel);
            EXPECT_EQ(pixels.black, 0) << step.what << ", frame " << frame;
            if (pixels.black && !qEnvironmentVariableIsEmpty("QUORVEL_TEST_SHOTS"))
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, panel->x() - 10, panel->y() - 10, 68, 68)
                    .save(qEnvironmentVariable("QUORVEL_TEST_SHOTS") +
                          QStringLiteral("/black-%1.png").arg(frame));
            EXPECT_GT(pixels.ring, 40) << step.what << ", frame " << frame << ": the ring shows";
            EXPECT_GT(pixels.white, 200) << step.what << ", frame " << frame << ": the window below shows";
        }
    }
    indicator.hide();
}

TEST(IndicatorXfwm4DesktopTest, GoesToTheMonitorOfTheWindowInFront) {
    if (!inXfwm4Session())
        GTEST_SKIP() << "needs an xfwm4 desktop session (QUORVEL_SESSION_WM=xfwm4)";
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "run with QUORVEL_SESSION_MONITORS=2";
    QScreen* primary = QGuiApplication::primaryScreen();
    QScreen* second = screens[0] == primary ? screens[1] : screens[0];

    X11FrontWindowReader reader;
    FloatingPanelController indicator;
    indicator.setFrontWindowGeometry([&reader]() -> std::optional<QRect> {
        const auto front = reader.frontWindow();
        return front ? front->geometry : std::nullopt;
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvel front window"));
    window.resize(400, 300);
    window.show();
    for (QScreen* screen : {second, primary}) {
        // Moved once shown: a window manager places a new window by its own rules.
        window.move(screen->geometry().center() - QPoint(200, 150));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto front = reader.frontWindow();
                return front && front->geometry && screen->geometry().contains(front->geometry->center());
            },
            5000))
            << "the front window's geometry is read on " << screen->name().toStdString() << ": window at "
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << ", front "
            << (reader.frontWindow() && reader.frontWindow()->geometry ? reader.frontWindow()->geometry->x()
                                                                       : -1);

        indicator.show(RecordingState::recording, 0);
        const QRect panel = indicator.panel()->frameGeometry();
        EXPECT_TRUE(screen->geometry().contains(panel))
            << "on " << screen->name().toStdString() << ": " << panel.x() << "," << panel.y();
        EXPECT_EQ(panel.center().x(), screen->geometry().center().x());
        EXPECT_EQ(panel.top(), screen->availableGeometry().top() + 8);
        indicator.hide();
    }

    // Nothing in front: the primary screen.
    window.hide();
    indicator.setFrontWindowGeometry([] { return std::optional<QRect>(); });
    indicator.show(RecordingState::recording, 0);
    EXPECT_TRUE(primary->geometry().contains(indicator.panel()->frameGeometry()));
    indicator.hide();
}

} // namespace
} // namespace quorvel::test
