#include "ui/dashboard/HelpView.h"

#include "account/AuthService.h"
#include "account/SupportChatViewModel.h"
#include "ui/dashboard/ChatPanel.h"
#include "ui/design/DesignSystem.h"

#include <QVBoxLayout>

namespace quorvel {

HelpView::HelpView(AuthService* authService, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_authService(authService)
    , m_clock(clock) {
    setObjectName(QStringLiteral("helpView"));
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HelpView::~HelpView() {
    // The panel reads the model until it is gone.
    delete m_panel;
    m_panel = nullptr;
}

void HelpView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_model)
        return;
    m_model =
        new SupportChatViewModel(m_authService, m_clock, SupportChatViewModel::Options::defaults(), this);
    m_panel = new ChatPanel(m_model, m_clock, this);
    layout()->addWidget(m_panel);
}

} // namespace quorvel
