/*
 * Tests DashboardOpener over a WindowRouter built from a counting factory. Each router reads the
 * fixture's mutable facts and builds pages through factories: plain labels for login and
 * onboarding, and for the dashboard either a label or a test-supplied widget. The tests check that
 * opening twice reuses one window, that closing hides it without quitting, that rerouting swaps
 * pages in place, that reopening rebuilds the dashboard but keeps the login page, and that the
 * dock setting toggles Qt::Tool.
 */
#include "app/DashboardOpener.h"
#include "app/AppLaunch.h"

#include "ui/dashboard/DashboardWindow.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace quorvel::test {
namespace {

// Counts Quit events reaching the application. It returns false so every event still goes on to
// its target.
class QuitWatch : public QObject {
public:
    int quits = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Quit)
            ++quits;
        return false;
    }
};

class DashboardOpenerTest : public WidgetTest {
protected:
    // Each call counts a build, so tests can prove that reopening reuses the window. The facts
    // lambda captures this, so facts changed by a test are seen by the next reroute.
    std::unique_ptr<WindowRouter> makeWindow() {
        ++built;
        WindowRouter::Pages pages;
        pages.login = [] { return new QLabel(QStringLiteral("login")); };
        pages.onboarding = [] { return new QLabel(QStringLiteral("onboarding")); };
        pages.dashboard = [this]() -> QWidget* {
            if (dashboard)
                return dashboard();
            return new QLabel(QStringLiteral("dashboard"));
        };
        return std::make_unique<WindowRouter>([this] { return facts; }, pages);
    }

    WindowRoute::Facts facts;
    std::function<QWidget*()> dashboard;
    int built = 0;
    // Declared last, so it is built after the members its factory reads and destroyed before them.
    DashboardOpener opener{[this] { return makeWindow(); }};
};

// Counts top-level widgets by their dashboard title, which catches a second window that the opener
// no longer points to.
int dashboardWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->windowTitle() == QStringLiteral("Quorvel Dashboard") ? 1 : 0;
    return count;
}

TEST_F(DashboardOpenerTest, OpeningTwiceGivesOneWindow) {
    opener.open();
    WindowRouter* first = opener.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_GE(first->minimumWidth(), 800);
    opener.open();
    EXPECT_EQ(opener.window(), first);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(dashboardWindows(), 1);
}

// Quit events are counted only between install and removal of the filter. settle lets any deferred
// quit arrive first.
TEST_F(DashboardOpenerTest, ClosingTheWindowKeepsTheProgramAndTheWindow) {
    AppLaunch::configureApplication();
    QuitWatch watch;
    qApp->installEventFilter(&watch);
    opener.open();
    opener.window()->close();
    settle();
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.quits, 0);
    EXPECT_FALSE(opener.window()->isVisible());
    opener.open();
    EXPECT_TRUE(opener.window()->isVisible());
    EXPECT_EQ(built, 1);
}

TEST_F(DashboardOpenerTest, SigningInReroutesTheSameWindowInPlace) {
    opener.open();
    WindowRouter* window = opener.window();
    EXPECT_EQ(window->page(), WindowPage::login);
    EXPECT_EQ(window->property("quorvelPage").toString(), QStringLiteral("login"));
    QPointer<QWidget> loginPage = window->currentPage();

    // Changing the facts is followed by an explicit reroute, which moves the window to the next
    // page.
    facts.signedIn = true;
    window->reroute();
    EXPECT_EQ(window->page(), WindowPage::onboarding);
    settle();
    EXPECT_TRUE(loginPage.isNull()); // deleted later, never under its own click
    facts.onboardingComplete = true;
    window->reroute();
    EXPECT_EQ(window->page(), WindowPage::dashboard);
    EXPECT_EQ(opener.window(), window);
    EXPECT_EQ(static_cast<QLabel*>(window->currentPage())->text(), QStringLiteral("dashboard"));
}

TEST_F(DashboardOpenerTest, ReopeningAfterACloseShowsHomeWithFreshPages) {
    facts.signedIn = true;
    facts.onboardingComplete = true;
    // Each tab page is a QLineEdit named after its tab, so its text shows whether a page survived
    // a reopen.
    dashboard = [] {
        auto page = [](const QString& name) {
            return [name](const DashboardPageContext&) {
                auto field = std::make_unique<QLineEdit>();
                field->setObjectName(name);
                return field;
            };
        };
        return new DashboardWindow({DashboardPageItem::make(SidebarTab::home, page(QStringLiteral("home"))),
                                    DashboardPageItem::make(SidebarTab::help, page(QStringLiteral("help")))});
    };
    opener.open();
    QPointer<DashboardWindow> first = qobject_cast<DashboardWindow*>(opener.window()->currentPage());
    ASSERT_NE(first, nullptr);
    first->selectTab(SidebarTab::help);
    first->findChild<QLineEdit*>(QStringLiteral("help"))->setText(QStringLiteral("a question"));

    opener.open(); // already open: left as it is
    EXPECT_EQ(opener.window()->currentPage(), first.data());
    EXPECT_EQ(first->selectedTab(), SidebarTab::help);

    // After a close, opening builds a new DashboardWindow on the home tab with an empty help
    // field. settle then deletes the old one. The router itself is not rebuilt.
    opener.window()->close();
    opener.open();
    auto* reopened = qobject_cast<DashboardWindow*>(opener.window()->currentPage());
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, first.data());
    EXPECT_EQ(reopened->selectedTab(), SidebarTab::home);
    reopened->selectTab(SidebarTab::help);
    EXPECT_EQ(reopened->findChild<QLineEdit*>(QStringLiteral("help"))->text(), QString());
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(built, 1) << "the same window, new content";
}

// Unlike the dashboard, the login page object survives a close and reopen.
TEST_F(DashboardOpenerTest, ReopeningKeepsTheLoginPageAsTyped) {
    opener.open();
    QWidget* login = opener.window()->currentPage();
    opener.window()->close();
    opener.open();
    EXPECT_EQ(opener.window()->currentPage(), login);
}

TEST_F(DashboardOpenerTest, HiddenFromTheTaskBarAsAToolWindow) {
    // Changing Qt window flags hides a widget, so the visibility check shows the opener showed the
    // window again after turning Qt::Tool off.
    opener.setShowInDock(false);
    opener.open();
    EXPECT_TRUE(opener.window()->windowFlags().testFlag(Qt::Tool));
    opener.setShowInDock(true);
    EXPECT_FALSE(opener.window()->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(opener.window()->isVisible());
}

} // namespace
} // namespace quorvel::test
