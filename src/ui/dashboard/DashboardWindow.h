#pragma once

#include "ui/dashboard/DashboardPageItem.h"

#include <QList>
#include <QWidget>

#include <memory>

class QSplitter;

namespace quorvel {

class SidebarView;

/// The dashboard: a top-level window "Quorvel Dashboard" (900 x 700, at least 800 x 600) with the
/// sidebar on the left, in a split the user can resize and close, and the selected tab's page
/// filling the rest over qvBackground. The pages
/// come from the item list it is given; selecting a tab builds that tab's page afresh (no
/// transition). Closing the window hides it and never quits the program.
///
///     DashboardWindow window(DashboardPages::standardItems(services));
///     window.show();   // Home is selected
class DashboardWindow : public QWidget {
    Q_OBJECT
public:
    explicit DashboardWindow(QList<DashboardPageItem> items, SidebarTab initialTab = SidebarTab::home,
                             QWidget* parent = nullptr);
    ~DashboardWindow() override;

    SidebarTab selectedTab() const { return m_selected; }
    /// Shows `tab`'s page; selecting the shown tab again changes nothing. A tab without an item
    /// in the list is ignored.
    void selectTab(SidebarTab tab);
    QWidget* currentPage() const { return m_page; }
    /// The split between the sidebar (first) and the page.
    QSplitter* split() const { return m_split; }

    static constexpr QSize defaultSize{900, 700};
    static constexpr QSize minimumWindowSize{800, 600};
    /// The width of the draggable edge between the sidebar and the page.
    static constexpr int splitHandleWidth = 1;

Q_SIGNALS:
    void selectedTabChanged(SidebarTab tab);

private:
    void showPage(SidebarTab tab);

    QList<DashboardPageItem> m_items;
    SidebarView* m_sidebar;
    QWidget* m_detail;
    QSplitter* m_split;
    QWidget* m_page = nullptr;
    SidebarTab m_selected;
};

} // namespace quorvel
