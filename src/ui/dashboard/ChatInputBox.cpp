/*
 * Lays the chat editor in a padded row, paints a rounded raised box behind it, and places a
 * plain-text placeholder label over the editor. The label is a sibling of the editor, raised above
 * it and transparent to the mouse, so clicks fall through to the editor. The editor's textChanged
 * toggles the label's visibility. Each resize moves the label to where the editor's first line
 * begins.
 */
#include "ui/dashboard/ChatInputBox.h"

#include "ui/dashboard/ChatInputEditor.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

namespace quorvel {

ChatInputBox::ChatInputBox(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_editor(new ChatInputEditor)
    , m_placeholder(new QLabel(this)) {
    setObjectName(QStringLiteral("supportInputBox"));
    auto* row = new QHBoxLayout(this);
    // The editor's own document margin (4) makes up the rest of the 12 by 8 padding.
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(m_editor);

    m_placeholder->setObjectName(QStringLiteral("supportInputPlaceholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setText(placeholder);
    m_placeholder->setFont(Font::qvBody());
    DesignSystem::setTextColor(m_placeholder, ColorToken::qvTextTertiary);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Raised so it draws over the editor, which was added to the layout before the label was set
    // up.
    m_placeholder->raise();
    connect(m_editor, &QTextEdit::textChanged, this, &ChatInputBox::refreshPlaceholder);
    refreshPlaceholder();
}

void ChatInputBox::refreshPlaceholder() {
    // QTextDocument::isEmpty is true only when there are no characters at all, so typing only
    // spaces still hides the placeholder.
    m_placeholder->setVisible(m_editor->document()->isEmpty());
}

void ChatInputBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Where the editor's first line starts.
    const int margin = int(m_editor->document()->documentMargin());
    // Worked example: with a document margin of 4 and the editor at (8, 4) inside the box, the
    // label lands at (12, 8), where the first line's text starts.
    const QPoint origin = m_editor->geometry().topLeft() + QPoint(margin, margin);
    m_placeholder->move(origin);
    // The width loses both side margins and is clamped at 0 when the editor is narrower than 2 *
    // margin.
    m_placeholder->resize(std::max(0, m_editor->width() - 2 * margin), m_placeholder->sizeHint().height());
}

void ChatInputBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::roundedBox(painter, rect(), cornerRadius, Color::qvSurfaceRaised(), Color::qvBorder());
}

} // namespace quorvel
