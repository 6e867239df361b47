/*
 * Builds the support chat panel from a SupportChatViewModel and keeps it in step with the model.
 * Each model signal calls a sync method that updates only its own part: bubbles, typing indicator,
 * error banner, enabled controls or editor text. Signals that change the conversation then call
 * scrollIfChanged. That method compares a ScrollTrigger snapshot with the previous one and, on a
 * difference, queues an animated scroll to the bottom. While m_followBottom is set, every growth
 * of the scroll range retargets the animation. The editor writes each edit back to the model, and
 * syncInput copies the model's text into the editor only when the two differ.
 */
#include "ui/dashboard/ChatPanel.h"

#include "account/SupportChatViewModel.h"
#include "ui/dashboard/ChatInputBox.h"
#include "ui/dashboard/ChatInputEditor.h"
#include "ui/dashboard/ErrorBanner.h"
#include "ui/dashboard/Hairline.h"
#include "ui/dashboard/MessageBubble.h"
#include "ui/dashboard/TypingIndicator.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"
#include "ui/design/SymbolIcons.h"

#include <QHBoxLayout>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quorvel {

ChatPanel::ChatPanel(SupportChatViewModel* model, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_scrollAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("supportChatPanel"));
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    stack->addWidget(new Hairline(Color::qvBorder()));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("supportConversation"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    DesignSystem::setRole(content, QVRole::clear);
    m_conversation = new QVBoxLayout(content);
    m_conversation->setContentsMargins(24, 16, 24, 16);
    m_conversation->setSpacing(12);
    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("supportConversationBottom"));
    // A one-pixel marker after the bubbles. The typing indicator and the banner are inserted just
    // before it, so they stay below the messages.
    m_bottom->setFixedHeight(1);
    m_conversation->addWidget(m_bottom);
    // The stretch keeps the items packed at the top while they are shorter than the view.
    m_conversation->addStretch();
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 1);

    stack->addWidget(new Hairline(Color::qvBorder()));
    stack->addWidget(buildInputRow());

    m_scrollAnimation->setDuration(150);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // Following stops only when the animation ended at the current maximum. Otherwise
    // m_followBottom stays set, and the next range change animates again toward the new end.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this]() {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        if (bar->value() == bar->maximum())
            m_followBottom = false;
    });
    // The content grows after a change is laid out; a scroll under way follows it to the end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() {
        if (m_followBottom)
            animateToBottom();
    });

    // Syncs first, so the widgets are in the layout before the zero-delay scroll runs after
    // layout.
    connect(m_model, &SupportChatViewModel::messagesChanged, this, [this]() {
        syncMessages();
        scrollIfChanged();
    });
    connect(m_model, &SupportChatViewModel::isWaitingForFirstChunkChanged, this, [this]() {
        syncTyping();
        scrollIfChanged();
    });
    connect(m_model, &SupportChatViewModel::errorMessageChanged, this, [this]() {
        syncBanner();
        scrollIfChanged();
    });
    // Streaming and send-ability do not change the conversation, so these signals never scroll.
    connect(m_model, &SupportChatViewModel::isStreamingChanged, this, &ChatPanel::syncControls);
    connect(m_model, &SupportChatViewModel::canSendChanged, this, &ChatPanel::syncControls);
    connect(m_model, &SupportChatViewModel::inputTextChanged, this, &ChatPanel::syncInput);

    syncMessages();
    syncTyping();
    syncBanner();
    syncControls();
    syncInput();
    // Recorded after the initial syncs, so the content present at construction does not scroll the
    // view on first display.
    m_lastTrigger = scrollTrigger();
}

ChatPanel::~ChatPanel() = default;

QWidget* ChatPanel::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    titles->addWidget(
        new QVLabel(QStringLiteral("Quorvel Support"), FontToken::qvSectionTitle, ColorToken::qvTextPrimary));
    titles->addWidget(new QVLabel(QStringLiteral("Troubleshooting and account help"), FontToken::qvCaption,
                                  ColorToken::qvTextSecondary));
    row->addLayout(titles);
    row->addStretch();
    m_clear = new QVButton(QVButton::Kind::plain, QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("supportClearButton"));
    m_clear->setFont(Font::qvCaption());
    m_clear->setTint(ColorToken::qvTextSecondary);
    connect(m_clear, &QPushButton::clicked, m_model, &SupportChatViewModel::clearChat);
    row->addWidget(m_clear);
    return header;
}

QWidget* ChatPanel::buildInputRow() {
    auto* inputRow = new QWidget;
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(8);
    m_input = new ChatInputBox(placeholderText);
    // Both the box and the send arrow are bottom-aligned, so the arrow stays level with the last
    // line as the editor grows.
    row->addWidget(m_input, 1, Qt::AlignBottom);
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("supportSendButton"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    DesignSystem::setRole(m_send, QVRole::plainButton);
    m_send->setIcon(SymbolIcons::icon(QStringLiteral("arrow.up.circle.fill"), Color::qvTextPrimary(),
                                      Color::qvTextTertiary()));
    m_send->setIconSize(QSize(28, 28));
    m_send->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_send, 0, Qt::AlignBottom);

    ChatInputEditor* editor = m_input->editor();
    connect(editor, &QTextEdit::textChanged, this,
            [this, editor]() { m_model->setInputText(editor->toPlainText()); });
    connect(editor, &ChatInputEditor::sendRequested, m_model, &SupportChatViewModel::sendMessage);
    connect(m_send, &QToolButton::clicked, m_model, &SupportChatViewModel::sendMessage);
    return inputRow;
}

void ChatPanel::syncMessages() {
    const QList<ChatMessage>& messages = m_model->messages();
    // Fast path: when the ids match position by position, the existing bubbles are reused and only
    // their contents are refreshed. For example, messages [a, b] with bubbles [a, b] skip the
    // rebuild, while [a, b, c] rebuilds, keeping a and b and creating c.
    bool sameOrder = messages.size() == m_bubbles.size();
    for (qsizetype i = 0; sameOrder && i < messages.size(); ++i)
        sameOrder = m_bubbles.at(i)->id() == messages.at(i).id;
    if (!sameOrder) {
        // Rebuild: every bubble leaves the layout and goes into a map by id. Bubbles are then
        // reinserted in the model's order at indexes 0..n-1, ahead of the indicator, banner and
        // marker. A repeated id gets a fresh bubble for its second occurrence, because take
        // removed the first.
        QHash<QUuid, MessageBubble*> kept;
        for (MessageBubble* bubble : std::as_const(m_bubbles)) {
            m_conversation->removeWidget(bubble);
            kept.insert(bubble->id(), bubble);
        }
        QList<MessageBubble*> ordered;
        for (const ChatMessage& message : messages) {
            MessageBubble* bubble = kept.take(message.id);
            if (!bubble)
                bubble = new MessageBubble(message);
            m_conversation->insertWidget(ordered.size(), bubble);
            ordered.append(bubble);
        }
        for (MessageBubble* gone : std::as_const(kept)) {
            // Hidden at once because deleteLater only deletes when control returns to the event
            // loop.
            gone->hide();
            gone->deleteLater();
        }
        m_bubbles = ordered;
    }
    // After either path, m_bubbles has exactly one bubble per message in the same order, so index
    // i matches.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        MessageBubble* bubble = m_bubbles.at(i);
        bubble->setContent(messages.at(i).content);
        // An answer shows once its first text has arrived.
        bubble->setVisible(!messages.at(i).content.isEmpty());
    }
}

void ChatPanel::syncTyping() {
    const bool waiting = m_model->isWaitingForFirstChunk();
    if (waiting && !m_typing) {
        // A new indicator for each waiting period, so its dots start at the first.
        m_typing = new TypingIndicator(typingDotSize, typingInterval, m_clock);
        // Inserted just before the bottom marker, so it comes after every bubble and after a
        // banner that is already shown.
        m_conversation->insertWidget(m_conversation->indexOf(m_bottom), m_typing, 0, Qt::AlignLeft);
    } else if (!waiting && m_typing) {
        m_conversation->removeWidget(m_typing);
        m_typing->hide();
        m_typing->deleteLater();
        m_typing = nullptr;
    }
}

void ChatPanel::syncBanner() {
    const std::optional<QString> error = m_model->errorMessage();
    // Three cases: an error with no banner creates one, an error with a banner updates its text,
    // and no error removes an existing banner.
    if (error && !m_banner) {
        m_banner = new ErrorBanner(*error);
        m_conversation->insertWidget(m_conversation->indexOf(m_bottom), m_banner);
    } else if (error) {
        m_banner->setMessage(*error);
    } else if (m_banner) {
        m_conversation->removeWidget(m_banner);
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
}

void ChatPanel::syncControls() {
    const bool streaming = m_model->isStreaming();
    ChatInputEditor* editor = m_input->editor();
    // The editor loses the focus while it is disabled; it gets it back for the next message.
    if (streaming && editor->hasFocus())
        m_refocusEditor = true;
    m_clear->setEnabled(!streaming);
    editor->setEnabled(!streaming);
    m_send->setEnabled(m_model->canSend());
    if (!streaming && m_refocusEditor) {
        m_refocusEditor = false;
        editor->setFocus();
    }
}

void ChatPanel::syncInput() {
    ChatInputEditor* editor = m_input->editor();
    // The guard matters because setPlainText resets the cursor and clears the undo history.
    // Without it, every keystroke echoed back by the model would do that.
    if (editor->toPlainText() != m_model->inputText())
        editor->setPlainText(m_model->inputText());
}

// The snapshot holds the message count, the last message's text (nullopt when there are none), the
// waiting flag and the error. Each streamed chunk changes lastContent and so scrolls. A change to
// an earlier message alone does not scroll.
ChatPanel::ScrollTrigger ChatPanel::scrollTrigger() const {
    const QList<ChatMessage>& messages = m_model->messages();
    return ScrollTrigger{messages.size(),
                         messages.isEmpty() ? std::nullopt : std::optional<QString>(messages.last().content),
                         m_model->isWaitingForFirstChunk(), m_model->errorMessage()};
}

void ChatPanel::scrollIfChanged() {
    const ScrollTrigger trigger = scrollTrigger();
    // An unchanged snapshot, such as a repeated signal with the same state, does not scroll.
    if (trigger == m_lastTrigger)
        return;
    m_lastTrigger = trigger;
    // Set so that range changes during the coming layout keep chasing the end.
    m_followBottom = true;
    // After the change has been laid out.
    QTimer::singleShot(0, this, &ChatPanel::animateToBottom);
}

void ChatPanel::animateToBottom() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // An animation already heading to the current maximum is left running rather than restarted
    // from its present position.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running &&
        m_scrollAnimation->endValue().toInt() == bar->maximum())
        return;
    // Otherwise it restarts from where the bar is. For example, value 300 with the maximum now 820
    // animates 300 to 820 over 150 ms.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

} // namespace quorvel
