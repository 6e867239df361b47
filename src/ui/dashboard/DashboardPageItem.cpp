/*
 * Builds a sidebar entry whose title, symbol and group all come from SidebarTabs for the given
 * tab.
 */
#include "ui/dashboard/DashboardPageItem.h"

namespace quorvel {

DashboardPageItem DashboardPageItem::make(SidebarTab tab, Factory factory) {
    return {tab, SidebarTabs::rawValue(tab), SidebarTabs::symbol(tab), SidebarTabs::group(tab),
            std::move(factory)};
}

} // namespace quorvel
