#pragma once

#include "app/WindowRoute.h"
#include "ui/dashboard/DashboardWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

/// The dashboard window ("Quorvel Dashboard"): it shows the login page, the onboarding or the
/// dashboard as the routing rules say, and swaps the page in place when the facts change
/// (`reroute()`, connected by the program to the sign-in and onboarding signals). The page it
/// leaves is deleted later, since it may be the one whose click caused the change.
///
/// Each page sits in a scroll area, so a window that a small screen keeps under a page's own
/// minimum size scrolls instead of cutting the page (`fitPagesInto`).
///
/// Test hooks: the dynamic property "quorvelPage" holds the page's name, and each change writes
/// "[Router] showing <name>" to the log.
class WindowRouter : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowTitleText = QStringLiteral("Quorvel Dashboard");
    /// The window's sizes where the screen holds them: the dashboard's own.
    static constexpr QSize wantedMinimumSize = DashboardWindow::minimumWindowSize;
    static constexpr QSize wantedSize = DashboardWindow::defaultSize;

    struct Pages {
        std::function<QWidget*()> login;
        std::function<QWidget*()> onboarding;
        std::function<QWidget*()> dashboard;
    };

    WindowRouter(std::function<WindowRoute::Facts()> facts, Pages pages, QWidget* parent = nullptr);

    WindowPage page() const { return m_page; }
    QWidget* currentPage() const { return m_current; }
    /// Keeps the pages' own minimum sizes within `size` (the room a small screen leaves), this
    /// page and the next ones; beyond it they scroll.
    void fitPagesInto(QSize size);

public Q_SLOTS:
    /// Shows the page the facts call for; does nothing when it is already shown.
    void reroute();
    /// Shows the page the facts call for, built afresh when it is the dashboard (Home selected, no
    /// page's view state kept); the login page and the onboarding keep theirs.
    void renew();

Q_SIGNALS:
    void pageChanged(quorvel::WindowPage page);

private:
    void showPage(WindowPage next);
    void fitPage();

    std::function<WindowRoute::Facts()> m_facts;
    Pages m_pages;
    WindowPage m_page = WindowPage::waiting;
    bool m_routed = false;

    QPointer<QWidget> m_current;
    QPointer<QWidget> m_holder;
    QSize m_pageRoom;
};

} // namespace quorvel
