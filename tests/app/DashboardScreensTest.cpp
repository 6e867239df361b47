// The dashboard on two screens of different sizes (offscreen, set up by two-screens.json): the
// window opens on, and fits, the screen the pointer is on rather than the primary one.
#include "app/DashboardOpener.h"

#include "ui/support/WidgetTest.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace quorvel::test {
namespace {

class DashboardScreensTest : public WidgetTest {
protected:
    DashboardOpener opener{[] {
        WindowRouter::Pages pages;
        pages.login = [] { return new QLabel(QStringLiteral("login")); };
        pages.onboarding = [] { return new QLabel(QStringLiteral("onboarding")); };
        pages.dashboard = [] { return new QLabel(QStringLiteral("dashboard")); };
        return std::make_unique<WindowRouter>([] { return WindowRoute::Facts{}; }, pages);
    }};
};

TEST_F(DashboardScreensTest, TheWindowFitsTheScreenThePointerIsOn) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "two-screens.json was not read";
    QScreen* small = screens.at(1);
    ASSERT_NE(small, QGuiApplication::primaryScreen());
    QCursor::setPos(small->geometry().center());
    ASSERT_EQ(QGuiApplication::screenAt(QCursor::pos()), small);

    opener.open();
    WindowRouter* window = opener.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect area = small->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_LE(window->minimumWidth(), area.width());
}

} // namespace
} // namespace quorvel::test
