#pragma once

#include "ui/dashboard/SidebarTab.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorvel {

/// What a page may ask of the window that shows it.
struct DashboardPageContext {
    /// Selects another tab (the page is then replaced, so call it last).
    std::function<void(SidebarTab)> selectTab;
};

/// One entry of the dashboard's sidebar: the tab, its title and symbol, the sidebar group, and
/// the factory that builds its page. The window builds a fresh page from the factory each time
/// the tab is selected, so a page's own view state lasts only while it is shown.
///
/// The program assembles the list (DashboardPages::standardItems, then each page's issue puts
/// its factory in): no window class knows every page.
struct DashboardPageItem {
    using Factory = std::function<std::unique_ptr<QWidget>(const DashboardPageContext&)>;

    SidebarTab tab;
    QString title;
    QString symbol;
    SidebarGroup group;
    Factory factory;

    /// An item with the tab's own title, symbol and group.
    static DashboardPageItem make(SidebarTab tab, Factory factory);
};

} // namespace quorvel
