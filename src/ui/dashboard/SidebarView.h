#pragma once

#include "ui/dashboard/DashboardPageItem.h"

#include <QList>
#include <QWidget>

namespace quorvel {

class SidebarButton;

/// The dashboard's sidebar: the logo, the main group of tabs (in list order), a flexible gap,
/// then a separator and the bottom group. At least 180 wide, 200 by preference.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(const QList<DashboardPageItem>& items, QWidget* parent = nullptr);

    void setSelectedTab(SidebarTab tab);

    static constexpr int minimumWidth = 180;
    static constexpr int idealWidth = 200;
    static constexpr int logoWidth = 143;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tabClicked(SidebarTab tab);

private:
    QList<SidebarButton*> m_buttons;
};

} // namespace quorvel
