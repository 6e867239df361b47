/*
 * Shows one chat message as a widget whose box hugs the text, up to the width left after
 * oppositeMargin. It keeps two documents with the same content: the shown QTextEdit's and an
 * off-screen one used only for measuring. setContent updates both, drops the cached sizes and lays
 * the text out again. heightForWidth and boxRect build on boxWidthFor and textHeightFor, which
 * cache the ideal width and the height for the last text width in mutable fields. Only the user's
 * messages paint a box.
 */
#include "ui/dashboard/MessageBubble.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

namespace quorvel {

namespace {

// Both documents get the same margin, font and wrap mode, so heights measured off screen match the
// shown text.
void prepare(QTextDocument& document) {
    document.setDocumentMargin(0);
    document.setDefaultFont(Font::qvBody());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
}

// Every block gets the bubble's extra line spacing; new blocks inherit it from the one before.
void spaceLines(QTextDocument& document) {
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(MessageBubble::lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

// Shows `content` in `document`, appending when it only grew at the end.
void showContent(QTextDocument& document, const QString& previous, const QString& content) {
    // Appends only when the old text is non-empty and the new one strictly extends it; for "Hel"
    // to "Hello" just "lo" is inserted. Otherwise setPlainText replaces every block, so the line
    // spacing must be applied again.
    if (!previous.isEmpty() && content.size() > previous.size() && content.startsWith(previous)) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(content.mid(previous.size()));
        return;
    }
    document.setPlainText(content);
    spaceLines(document);
}

} // namespace

MessageBubble::MessageBubble(const ChatMessage& message, QWidget* parent)
    : QWidget(parent)
    , m_id(message.id)
    , m_fromUser(message.isFromUser())
    , m_text(new QTextEdit(this))
    , m_measure(std::make_unique<QTextDocument>()) {
    setObjectName(QStringLiteral("supportMessageBubble"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    prepare(*m_measure);
    prepare(*m_text->document());
    m_text->setObjectName(QStringLiteral("supportMessageText"));
    DesignSystem::setRole(m_text, QVRole::editor);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setUndoRedoEnabled(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setFont(Font::qvBody());
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, Color::qvTextPrimary());
    m_text->setPalette(palette);
    setContent(message.content);
}

MessageBubble::~MessageBubble() = default;

void MessageBubble::setContent(const QString& content) {
    // An equal text still goes through while the measuring document is empty, so the constructor's
    // call with an empty message still applies the spacing and lays out.
    if (content == m_content && !m_measure->isEmpty())
        return;
    showContent(*m_measure, m_content, content);
    showContent(*m_text->document(), m_content, content);
    m_content = content;
    // Both caches are cleared, so the next boxWidthFor and textHeightFor measure the new text.
    m_idealWidth = -1;
    m_measuredWidth = -1;
    updateGeometry();
    layoutText();
    update();
}

int MessageBubble::boxWidthFor(int width) const {
    // The ideal width is measured with no wrap width, which changes the document's text width, so
    // the cached height no longer matches it.
    if (m_idealWidth < 0) {
        m_measure->setTextWidth(-1);
        m_idealWidth = int(std::ceil(m_measure->idealWidth()));
        m_measuredWidth = -1;
    }
    // Example: width 400 gives room 340; an ideal width of 100 gives min(340, 100 + 24 + 1) = 125.
    // The lower bound of 25 keeps the text width at 1 or more.
    const int room = std::max(2 * horizontalPadding + 1, width - oppositeMargin);
    return std::min(room, m_idealWidth + 2 * horizontalPadding + 1);
}

int MessageBubble::textHeightFor(int textWidth) const {
    if (m_measuredWidth != textWidth) {
        m_measure->setTextWidth(textWidth);
        m_measuredWidth = textWidth;
        // The extra spacing goes between lines, not below the last one.
        const int height = int(std::ceil(m_measure->size().height()));
        // An empty text keeps its full measured height; max stops the result from dropping below
        // zero.
        m_measuredHeight = m_content.isEmpty() ? height : std::max(0, height - lineSpacing);
    }
    return m_measuredHeight;
}

int MessageBubble::heightForWidth(int width) const {
    const int textWidth = boxWidthFor(width) - 2 * horizontalPadding;
    return textHeightFor(textWidth) + 2 * verticalPadding;
}

QSize MessageBubble::sizeHint() const {
    // A fixed width of 480 serves only to derive a height; layouts that honour heightForWidth ask
    // again with the real width.
    const int width = 480;
    return QSize(width, heightForWidth(width));
}

QSize MessageBubble::minimumSizeHint() const {
    // 60 + 24 + 20 = 104: the free side, the padding on both sides and a minimum of 20 for the
    // text.
    return QSize(oppositeMargin + 2 * horizontalPadding + 20, 0);
}

QRect MessageBubble::boxRect() const {
    const int boxWidth = boxWidthFor(width());
    // User messages are placed against the right edge and answers against the left, in widget
    // coordinates.
    const int left = m_fromUser ? width() - boxWidth : 0;
    return QRect(left, 0, boxWidth, height());
}

void MessageBubble::layoutText() {
    // Called on resize and on a content change, because the box width depends on both.
    const QRect box = boxRect();
    m_text->setGeometry(
        box.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding));
}

void MessageBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutText();
}

void MessageBubble::paintEvent(QPaintEvent*) {
    // Answers draw no box, only their text view.
    if (!m_fromUser)
        return;
    QPainter painter(this);
    Painting::roundedBox(painter, boxRect(), cornerRadius, Color::qvSurfaceRaised(), Color::qvBorder());
}

} // namespace quorvel
