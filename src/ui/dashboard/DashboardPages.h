#pragma once

#include "base/Clock.h"
#include "ui/dashboard/DashboardPageItem.h"

#include <QList>

namespace quorvel {

class AuthService;
class ModelContainer;
class UserDefaults;

/// What the dashboard's standard pages are built from; the program owns these for longer than
/// the window.
struct DashboardServices {
    UserDefaults& defaults;
    ModelContainer& store;
    Clock& clock;
    /// The user's full name (UserAccount::fullName()).
    QString userFullName;
    /// The account service the Help tab's support chat talks through; null: the tab stays empty.
    AuthService* authService = nullptr;
};

/// Assembles the dashboard's page list. The tabs whose page is not built here show an empty page;
/// a page's issue puts its own factory in with `replace`:
///
///     auto items = DashboardPages::standardItems(services);
///     DashboardPages::replace(items, SidebarTab::settings,
///                             [&](const DashboardPageContext&) { return std::make_unique<SettingsPage>(...);
///                             });
///     DashboardWindow window(std::move(items));
class DashboardPages {
public:
    /// Home, Snippets, Style, Scratchpad, Settings, Help, in that order.
    static QList<DashboardPageItem> standardItems(const DashboardServices& services);
    /// Puts `factory` in for `tab` (adding the tab when the list lacks it).
    static void replace(QList<DashboardPageItem>& items, SidebarTab tab, DashboardPageItem::Factory factory);
    /// The factory of a page with nothing on it.
    static DashboardPageItem::Factory emptyPage();
};

} // namespace quorvel
