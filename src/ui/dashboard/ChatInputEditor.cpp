/*
 * Sets up a plain-text QTextEdit for the chat input and keeps its fixed height matched to its
 * content. Each document change and each resize takes the document's laid-out height and clamps it
 * between the minimum and maximum editor heights. The editor therefore grows with the text and
 * scrolls inside once it reaches the cap. Return is intercepted to emit sendRequested instead of
 * editing the text.
 */
#include "ui/dashboard/ChatInputEditor.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <cmath>

namespace quorvel {

ChatInputEditor::ChatInputEditor(QWidget* parent)
    : QTextEdit(parent) {
    setObjectName(QStringLiteral("supportInput"));
    DesignSystem::setRole(this, QVRole::editor);
    // Pasted or dropped rich content is inserted as plain text.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(Font::qvBody());
    // Tab moves the focus to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
    document()->setDocumentMargin(4);
    // The viewport stays transparent, so whatever is painted behind the editor shows through.
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Color::qvTextPrimary());
    palette.setColor(QPalette::Highlight, Color::withOpacity(Color::qvAccent(), 0.3));
    palette.setColor(QPalette::HighlightedText, Color::qvTextPrimary());
    setPalette(palette);
    // Vertically fixed: fitHeight alone decides the height, and the layout only sets the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ChatInputEditor::fitHeight);
    fitHeight();
}

void ChatInputEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // A plain line break, never the rich-text line separator Shift+Return would insert.
            insertPlainText(QStringLiteral("\n"));
        } else {
            Q_EMIT sendRequested();
        }
        // Accepted and returned early, so QTextEdit never sees the key and inserts no break of its
        // own.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ChatInputEditor::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width rewraps the text, which can change the document's height.
    fitHeight();
}

void ChatInputEditor::fitHeight() {
    // ceil keeps a height like 35.2 from truncating to 35. The clamp then gives, for example, 36
    // for a 26-high single line and 96 plus a scroll bar for a 130-high text.
    const int content = int(std::ceil(document()->size().height()));
    const int height = std::clamp(content, minimumEditorHeight, maximumEditorHeight);
    // Only applies a height that differs, so edits that keep the same height leave the geometry
    // alone.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

} // namespace quorvel
