#pragma once

#include "ui/dashboard/DashboardPageItem.h"

#include <QAbstractButton>

namespace quorvel {

/// One tab of the sidebar: symbol and title, the whole padded row clickable; selected, it has a
/// qvSurfaceRaised fill (radius 6) and primary text, else clear with secondary text.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(SidebarTab tab, const QString& title, const QString& symbol, QWidget* parent = nullptr);

    SidebarTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarTab m_tab;
    QString m_symbol;
    bool m_selected = false;
};

} // namespace quorvel
