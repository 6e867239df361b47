// The dashboard on a desktop whose panel starts after the window is open: a panel that covers the
// window's title bar moves it back into the area left free.
#include "DesktopFixtures.h"

#include "app/DashboardOpener.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

std::unique_ptr<WindowRouter> makeWindow() {
    WindowRouter::Pages pages;
    pages.login = [] { return new QLabel(QStringLiteral("login")); };
    return std::make_unique<WindowRouter>([] { return WindowRoute::Facts{}; }, pages);
}

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Framed by the window manager, which may still move it a little.
void waitForFrame(QWidget* window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    QTest::qWaitFor([&] { return window->frameGeometry().height() > window->height(); }, 10000);
    QTest::qWait(300);
}

TEST(DashboardPanelDesktopTest, APanelThatStartsOverTheOpenWindowMovesItIntoTheAreaLeftFree) {
    if (qEnvironmentVariable("QUORVEL_SESSION_TRAY") != QLatin1String("later"))
        GTEST_SKIP() << "needs a desktop without a panel yet (QUORVEL_SESSION_TRAY=later)";
    QScreen* primary = QGuiApplication::primaryScreen();
    QCursor::setPos(primary->geometry().center());
    QTest::qWait(100);
    DashboardOpener opener(makeWindow);
    opener.open();
    WindowRouter* window = opener.window();
    waitForFrame(window);
    // The user made it as tall as the monitor: whichever edge the panel takes, it covers the window.
    const QRect before = primary->availableGeometry();
    const int frameHeight = window->frameGeometry().height() - window->height();
    window->move(before.topLeft());
    window->resize(window->width(), before.height() - frameHeight);
    QTest::qWaitFor([&] { return window->frameGeometry().height() >= before.height() - 2; }, 5000);
    QTest::qWait(300);
    ASSERT_TRUE(before.contains(window->frameGeometry())) << describe(window->frameGeometry()).toStdString();

    ASSERT_TRUE(sessionControl({QStringLiteral("panel"), QStringLiteral("start")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->availableGeometry() != before; }, 15000))
        << "the panel left the usable area as it was";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return primary->availableGeometry().contains(window->frameGeometry()); }, 10000))
        << describe(window->frameGeometry()).toStdString() << " outside "
        << describe(primary->availableGeometry()).toStdString();
    ASSERT_TRUE(sessionControl({QStringLiteral("panel"), QStringLiteral("stop")}));
}

} // namespace
} // namespace quorvel::test
