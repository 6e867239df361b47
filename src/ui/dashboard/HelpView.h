#pragma once

#include "base/Clock.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

class AuthService;
class ChatPanel;
class QVLabel;
class SupportChatViewModel;

/// The dashboard's help page: the support chat. The dashboard builds the page afresh each time
/// its tab is selected, so every visit starts a new conversation with the greeting. The chat's
/// model is made the first time the page is shown; until then the page is its background only.
/// While nobody is signed in, a line over the chat ("supportSignedOutNotice") says that the chat
/// needs an account, before the user types a question that cannot be sent.
///
///     auto page = std::make_unique<HelpView>(&authService);
class HelpView : public QWidget {
    Q_OBJECT
public:
    /// `authService` gives the support chat its bearer token and backend (it may be destroyed
    /// first); `clock` paces the chat's time-out and typing indicator.
    explicit HelpView(AuthService* authService, Clock* clock = &Clock::system(), QWidget* parent = nullptr);
    ~HelpView() override;

    /// The chat's model; null until the page has been shown.
    SupportChatViewModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<AuthService> m_authService;
    Clock* m_clock;
    SupportChatViewModel* m_model = nullptr;
    ChatPanel* m_panel = nullptr;
    QVLabel* m_signedOutNotice = nullptr;
};

} // namespace quorvel
