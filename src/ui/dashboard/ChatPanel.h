#pragma once

#include "base/Clock.h"

#include <QWidget>

#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace quorvel {

class ChatInputBox;
class ErrorBanner;
class MessageBubble;
class QVButton;
class SupportChatViewModel;
class TypingIndicator;

/// The support chat on the help page, drawn from its model: a header with "Clear", the scrolling
/// conversation (one bubble per message, the typing indicator while waiting for the answer, the
/// error banner), and the input row with the growing editor and the send arrow. Clear, the editor
/// and the send arrow are disabled while an exchange runs. The conversation scrolls to its end
/// whenever the number of messages, the last message's text, the waiting state or the banner
/// changes (not on the first display).
///
/// Controls a test finds by name: "supportClearButton", "supportConversation" (the scroll area),
/// "supportInput" (the editor), "supportInputPlaceholder", "supportSendButton",
/// "supportTypingIndicator", "supportErrorBanner", "supportMessageBubble".
class ChatPanel : public QWidget {
    Q_OBJECT
public:
    /// `model` must outlive the panel; `clock` paces the typing indicator.
    explicit ChatPanel(SupportChatViewModel* model, Clock* clock = &Clock::system(),
                       QWidget* parent = nullptr);
    ~ChatPanel() override;

    static constexpr int typingDotSize = 5;
    static constexpr std::chrono::milliseconds typingInterval{350};
    static inline const QString placeholderText = QStringLiteral("Describe your issue...");

private:
    struct ScrollTrigger {
        qsizetype count = 0;
        std::optional<QString> lastContent;
        bool waiting = false;
        std::optional<QString> error;
        friend bool operator==(const ScrollTrigger&, const ScrollTrigger&) = default;
    };

    QWidget* buildHeader();
    QWidget* buildInputRow();
    void syncMessages();
    void syncTyping();
    void syncBanner();
    void syncControls();
    void syncInput();
    ScrollTrigger scrollTrigger() const;
    void scrollIfChanged();
    void animateToBottom();

    SupportChatViewModel* m_model;
    Clock* m_clock;
    QVButton* m_clear = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_conversation = nullptr;
    QList<MessageBubble*> m_bubbles;
    TypingIndicator* m_typing = nullptr;
    ErrorBanner* m_banner = nullptr;
    QWidget* m_bottom = nullptr;
    ChatInputBox* m_input = nullptr;
    QToolButton* m_send = nullptr;
    ScrollTrigger m_lastTrigger;
    bool m_followBottom = false;
    bool m_refocusEditor = false;
    QVariantAnimation* m_scrollAnimation = nullptr;
};

} // namespace quorvel
