/*
 * Builds the sidebar column: a logo header, the main group of buttons, a stretch, then the bottom
 * group under a separator. Buttons follow the given items in order, split by each item's group,
 * and their clicks are re-emitted as tabClicked. setSelectedTab selects each button whose tab
 * matches and deselects all others.
 */
#include "ui/dashboard/SidebarView.h"

#include "ui/dashboard/SidebarButton.h"
#include "ui/design/AppImages.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/QVSeparator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

SidebarView::SidebarView(const QList<DashboardPageItem>& items, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar"));
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);
    setMinimumWidth(minimumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setPixmap(AppImages::logo(logoWidth));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 20, 16, 12);
    header->addWidget(logo);
    header->addStretch();
    column->addLayout(header);

    const auto addButton = [this](const DashboardPageItem& item, QBoxLayout* group) {
        auto* button = new SidebarButton(item.tab, item.title, item.symbol);
        // The tab is captured by value, so the lambda does not keep a reference to the loop's
        // item.
        connect(button, &QAbstractButton::clicked, this, [this, tab = item.tab] { Q_EMIT tabClicked(tab); });
        group->addWidget(button);
        // Buttons from both groups are collected here, so setSelectedTab reaches all of them.
        m_buttons << button;
    };

    auto* main = new QVBoxLayout;
    main->setContentsMargins(8, 0, 8, 0);
    main->setSpacing(2);
    for (const DashboardPageItem& item : items) {
        if (item.group == SidebarGroup::main)
            addButton(item, main);
    }
    column->addLayout(main);
    // The stretch takes all spare height, which pushes the bottom group to the foot of the column.
    column->addStretch();

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->setSpacing(0);
    bottom->addSpacing(4);
    bottom->addWidget(new QVSeparator);
    bottom->addSpacing(4);
    // A second pass over the same items keeps their order within the bottom group.
    for (const DashboardPageItem& item : items) {
        if (item.group == SidebarGroup::bottom)
            addButton(item, bottom);
    }
    column->addLayout(bottom);
}

void SidebarView::setSelectedTab(SidebarTab tab) {
    for (SidebarButton* button : m_buttons)
        button->setSelected(button->tab() == tab);
}

QSize SidebarView::sizeHint() const {
    // The width comes from idealWidth; only the height is taken from the layout.
    return {idealWidth, QWidget::sizeHint().height()};
}

} // namespace quorvel
