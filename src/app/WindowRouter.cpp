#include "app/WindowRouter.h"

#include "ui/design/DesignSystem.h"

#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel {

WindowRouter::WindowRouter(std::function<WindowRoute::Facts()> facts, Pages pages, QWidget* parent)
    : QWidget(parent)
    , m_facts(std::move(facts))
    , m_pages(std::move(pages)) {
    setObjectName(QStringLiteral("dashboardRouter"));
    setWindowTitle(windowTitleText);
    setMinimumSize(800, 600);
    resize(900, 700);
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
    if (m_routed && next == m_page && next != WindowPage::dashboard)
        return;
    showPage(next);
}

void WindowRouter::showPage(WindowPage next) {
    m_routed = true;
    m_page = next;

    QWidget* page = nullptr;
    switch (next) {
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
    if (m_current) {
        m_current->hide();
        layout()->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = page;
    if (page) {
        page->setParent(this);
        page->setWindowFlags(Qt::Widget);
        layout()->addWidget(page);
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

} // namespace quorvel
