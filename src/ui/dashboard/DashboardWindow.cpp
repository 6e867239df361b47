#include "ui/dashboard/DashboardWindow.h"

#include "ui/dashboard/EmptyPage.h"
#include "ui/dashboard/SidebarView.h"
#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

DashboardWindow::DashboardWindow(QList<DashboardPageItem> items, SidebarTab initialTab, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_items(std::move(items))
    , m_sidebar(new SidebarView(m_items))
    , m_detail(new QWidget)
    , m_split(new QSplitter(Qt::Horizontal))
    , m_selected(initialTab) {
    setObjectName(QStringLiteral("dashboardWindow"));
    setWindowTitle(QStringLiteral("Quorvel Dashboard"));
    setWindowIcon(AppImages::applicationIcon());
    resize(defaultSize);
    setMinimumSize(minimumWindowSize);
    // The tray (or a second launch) brings the window back; closing it only hides it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);

    m_detail->setObjectName(QStringLiteral("dashboardDetail"));
    m_detail->setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(m_detail, QVRole::page);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);

    // The sidebar and the page share a split the user can drag: the sidebar opens at its ideal
    // width and never gets narrower than its minimum. It does not close: dragged shut, it would
    // leave only a one-pixel edge to find it again by. The page takes what the window gains.
    m_split->setObjectName(QStringLiteral("dashboardSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(splitHandleWidth);
    m_split->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Color::css(Color::qvBorder())));
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({SidebarView::idealWidth, defaultSize.width() - SidebarView::idealWidth});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_split);

    connect(m_sidebar, &SidebarView::tabClicked, this, &DashboardWindow::selectTab);
    showPage(m_selected);
}

DashboardWindow::~DashboardWindow() = default;

void DashboardWindow::selectTab(SidebarTab tab) {
    if (tab == m_selected && m_page)
        return;
    const bool known =
        std::any_of(m_items.cbegin(), m_items.cend(), [tab](const auto& item) { return item.tab == tab; });
    if (!known)
        return;
    m_selected = tab;
    showPage(tab);
    Q_EMIT selectedTabChanged(tab);
}

void DashboardWindow::showPage(SidebarTab tab) {
    m_sidebar->setSelectedTab(tab);
    if (m_page) {
        // The old page may be the sender of this selection (a button inside it): delete it
        // later, never from inside its own click.
        m_page->hide();
        m_detail->layout()->removeWidget(m_page);
        m_page->deleteLater();
        m_page = nullptr;
    }
    std::unique_ptr<QWidget> page;
    for (const DashboardPageItem& item : m_items) {
        if (item.tab == tab && item.factory) {
            QPointer<DashboardWindow> self(this);
            DashboardPageContext context;
            context.selectTab = [self](SidebarTab next) {
                // Queued, so a page's click handler finishes before the page is replaced.
                QTimer::singleShot(0, self, [self, next] {
                    if (self)
                        self->selectTab(next);
                });
            };
            page = item.factory(context);
            break;
        }
    }
    if (!page)
        page = std::make_unique<EmptyPage>();
    m_page = page.release();
    m_page->setParent(m_detail);
    m_detail->layout()->addWidget(m_page);
    m_page->show();
}

} // namespace quorvel
