/*
 * Builds the support chat page. The signed-out notice is made at once and follows the auth
 * service's signals, while the chat model and panel are made on the first showEvent. The
 * destructor deletes the panel before the model, which is a child of this view.
 */
#include "ui/dashboard/HelpView.h"

#include "account/AuthService.h"
#include "account/SupportChatViewModel.h"
#include "ui/dashboard/ChatPanel.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/QVLabel.h"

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

    m_signedOutNotice =
        new QVLabel(SupportChatViewModel::signedOutMessage, FontToken::qvCaption, ColorToken::qvWarning);
    m_signedOutNotice->setObjectName(QStringLiteral("supportSignedOutNotice"));
    m_signedOutNotice->setTextFormat(Qt::PlainText);
    m_signedOutNotice->setAlignment(Qt::AlignCenter);
    m_signedOutNotice->setContentsMargins(16, 12, 16, 0);
    layout->addWidget(m_signedOutNotice);
    // Only once the stored session is known, so a signed-in user never sees it flash.
    const auto showNotice = [this] {
        // A missing or already destroyed auth service counts as signed out. Otherwise the notice
        // stays hidden until the stored session has loaded.
        m_signedOutNotice->setVisible(
            !m_authService || (m_authService->hasLoadedStoredSession() && !m_authService->isAuthenticated()));
    };
    showNotice();
    if (authService) {
        connect(authService, &AuthService::isAuthenticatedChanged, this, showNotice);
        connect(authService, &AuthService::storedSessionLoaded, this, showNotice);
    }
}

// The model and the panel are both children of this view, and QWidget's destructor would delete
// them in the order they were added, model first.
HelpView::~HelpView() {
    // The panel reads the model until it is gone.
    delete m_panel;
    m_panel = nullptr;
}

void HelpView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows reuse the existing chat, so hiding and showing the page keeps the conversation.
    if (m_model)
        return;
    // Made here rather than in the constructor, so a page that is built but never shown creates no
    // model.
    m_model =
        new SupportChatViewModel(m_authService, m_clock, SupportChatViewModel::Options::defaults(), this);
    m_panel = new ChatPanel(m_model, m_clock, this);
    layout()->addWidget(m_panel);
}

} // namespace quorvel
