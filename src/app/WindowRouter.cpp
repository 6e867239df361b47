/*
 * Hosts one page at a time inside a scroll area and swaps it when the routing facts change.
 * reroute and renew both ask WindowRoute for the page and pass it to showPage, which builds it
 * through the Pages factories, retires the old holder and focuses the page's first usable text
 * field. fitPagesInto stores a size limit that fitPage applies to the current page and to each
 * page shown after it.
 */
#include "app/WindowRouter.h"

#include "ui/design/DesignSystem.h"

#include <QDebug>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

WindowRouter::WindowRouter(std::function<WindowRoute::Facts()> facts, Pages pages, QWidget* parent)
    : QWidget(parent)
    , m_facts(std::move(facts))
    , m_pages(std::move(pages)) {
    setObjectName(QStringLiteral("dashboardRouter"));
    setWindowTitle(windowTitleText);
    setMinimumSize(wantedMinimumSize);
    resize(wantedSize);
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // m_routed is still false here, so showPage runs even though the computed page may equal the
    // default waiting.
    reroute();
}

void WindowRouter::reroute() {
    const WindowPage next = WindowRoute::page(m_facts());
    if (m_routed && next == m_page)
        return;
    showPage(next);
}

void WindowRouter::renew() {
    const WindowPage next = WindowRoute::page(m_facts());
    // The dashboard is rebuilt even when it is already shown; login and onboarding keep their
    // widgets.
    if (m_routed && next == m_page && next != WindowPage::dashboard)
        return;
    showPage(next);
}

void WindowRouter::showPage(WindowPage next) {
    m_routed = true;
    m_page = next;

    QWidget* page = nullptr;
    switch (next) {
    // Waiting shows no page: the old holder is removed and the window stays empty, as it does when
    // a page's factory is unset.
    case WindowPage::waiting:
        break;
    case WindowPage::login:
        page = m_pages.login ? m_pages.login() : nullptr;
        break;
    case WindowPage::onboarding:
        page = m_pages.onboarding ? m_pages.onboarding() : nullptr;
        break;
    case WindowPage::dashboard:
        page = m_pages.dashboard ? m_pages.dashboard() : nullptr;
        break;
    }
    // The scroll area owns its page, so deleting the holder later removes the old page too; hiding
    // and unlinking it first keeps it off screen meanwhile.
    if (m_holder) {
        m_holder->hide();
        layout()->removeWidget(m_holder);
        m_holder->deleteLater();
    }
    m_current = page;
    if (page) {
        auto* holder = new QScrollArea(this);
        holder->setObjectName(QStringLiteral("dashboardPageScroller"));
        holder->setFrameShape(QFrame::NoFrame);
        // The page's controls take the keyboard focus, never the scroller around them.
        holder->setFocusPolicy(Qt::NoFocus);
        holder->setWidgetResizable(true);
        holder->setAutoFillBackground(false);
        holder->viewport()->setAutoFillBackground(false);
        // A page built as a top-level window becomes a child widget so that it embeds in the
        // scroller.
        page->setWindowFlags(Qt::Widget);
        holder->setWidget(page);
        m_holder = holder;
        // The limit is applied before the holder enters the layout, so the first layout already
        // uses the reduced minimum.
        fitPage();
        layout()->addWidget(holder);
        page->show();
        // A form is ready to type into: the first text field takes the focus (the e-mail field
        // of the login page).
        for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
            if (field->isVisibleTo(page) && field->isEnabled()) {
                field->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    const QString name = WindowRoute::name(next);
    setProperty("quorvelPage", name);
    qInfo().noquote() << "[Router] showing" << name;
    Q_EMIT pageChanged(next);
}

void WindowRouter::fitPagesInto(QSize size) {
    m_pageRoom = size;
    fitPage();
}

void WindowRouter::fitPage() {
    if (m_current && m_pageRoom.isValid())
        m_current->setMinimumSize(m_current->minimumSize().boundedTo(m_pageRoom));
}

} // namespace quorvel
