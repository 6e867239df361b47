// The dashboard on a screen too small for its usual sizes: the test session's 1280x800 screen
// scaled by 2 (QT_SCALE_FACTOR=2) leaves 640x400 logical pixels. The window opens wholly on it.
#include "app/DashboardOpener.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(ScaledDashboardDesktopTest, TheWindowLiesWhollyOnASmallScreenAndItsPageScrolls) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    ASSERT_LT(area.height(), WindowRouter::wantedMinimumSize.height()) << "run with QT_SCALE_FACTOR=2";

    QLabel* page = nullptr;
    DashboardOpener opener([&] {
        WindowRouter::Pages pages;
        // A page as large as the dashboard's own minimum.
        pages.login = [&] {
            page = new QLabel(QStringLiteral("page"));
            page->setMinimumSize(WindowRouter::wantedMinimumSize);
            return page;
        };
        return std::make_unique<WindowRouter>([] { return WindowRoute::Facts{}; }, pages);
    });
    opener.open();
    WindowRouter* window = opener.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    // The window manager frames the window and may move it; give it that time.
    QTest::qWaitFor([&] { return window->frameGeometry().height() > window->height(); }, 5000);
    QTest::qWait(200);

    const QRect frame = window->frameGeometry();
    EXPECT_GT(frame.height(), window->height()) << "the window manager framed the window";
    EXPECT_TRUE(screen->geometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(area.contains(frame));
    EXPECT_LE(window->minimumWidth(), area.width());
    EXPECT_LE(window->minimumHeight(), area.height());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(window->isAncestorOf(page));
    EXPECT_LE(page->minimumHeight(), area.height());
}

} // namespace
} // namespace quorvel::test
