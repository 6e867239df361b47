#pragma once

#include "account/ChatMessage.h"

#include <QUuid>
#include <QWidget>

#include <memory>

class QTextDocument;
class QTextEdit;

namespace quorvel {

/// One message of the support conversation as a row of the conversation. The user's messages
/// sit at the trailing edge in a raised box with a hairline border that hugs the text; answers
/// sit at the leading edge as plain text without a box. Either leaves at least 60 points free
/// on the other side. The text is plain, selectable, wraps at word boundaries (a very long word
/// anywhere) and grows with the content as an answer streams in.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit MessageBubble(const ChatMessage& message, QWidget* parent = nullptr);
    ~MessageBubble() override;

    QUuid id() const { return m_id; }
    bool isFromUser() const { return m_fromUser; }
    QString content() const { return m_content; }
    /// Shows `content`; text added at the end of the current content is appended, not re-set.
    void setContent(const QString& content);

    /// The box behind the text, in this widget's coordinates (also for answers, which paint none).
    QRect boxRect() const;
    QTextEdit* textView() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Room kept free on the side away from the bubble.
    static constexpr int oppositeMargin = 60;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr double cornerRadius = 12;
    static constexpr int lineSpacing = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int boxWidthFor(int width) const;
    int textHeightFor(int textWidth) const;
    void layoutText();

    QUuid m_id;
    bool m_fromUser;
    QString m_content;
    QTextEdit* m_text;
    /// A copy of the text laid out off screen to measure widths and heights for the layout,
    /// so measuring never disturbs the shown document.
    std::unique_ptr<QTextDocument> m_measure;
    mutable int m_idealWidth = -1;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace quorvel
