/*
 * Lays the text out through ElidedText for a given width and caches that one result, keyed by
 * width. heightForWidth, visibleLines, isElided and painting all read from this cache. Changing
 * the text, the line limit or the font clears the cache and asks for new geometry, while a colour
 * change only repaints.
 */
#include "ui/design/QVElidedLabel.h"

#include "ui/design/ElidedText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace quorvel {

// A maxLines of 0 or less is raised to 1, as setMaxLines also does, so at least one line is always
// laid out.
QVElidedLabel::QVElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(std::max(1, maxLines))
    , m_color(palette().color(QPalette::WindowText)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QVElidedLabel::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    // Resetting the cache sets its width back to -1, so the next layoutFor recomputes even when
    // asked at the same width.
    m_layout = {};
    updateGeometry();
    update();
}

void QVElidedLabel::setMaxLines(int lines) {
    m_maxLines = std::max(1, lines);
    m_layout = {};
    updateGeometry();
    update();
}

void QVElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

// Only one width is cached, and a call at another width replaces it; callers that alternate
// between two widths re-run the layout each time.
const QVElidedLabel::Layout& QVElidedLabel::layoutFor(int width) const {
    if (m_layout.width == width)
        return m_layout;
    const ElidedText text = ElidedText::layout(m_text, font(), width, m_maxLines);
    m_layout = {width, text.lines, text.elided};
    return m_layout;
}

QStringList QVElidedLabel::visibleLines(int width) const {
    return layoutFor(width).lines;
}

bool QVElidedLabel::isElided(int width) const {
    return layoutFor(width).elided;
}

int QVElidedLabel::heightForWidth(int width) const {
    // Empty text still reserves one line. With a line spacing of 16, a three-line layout gives 48
    // and an empty one gives 16.
    const int lines = std::max<qsizetype>(1, layoutFor(width).lines.size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize QVElidedLabel::sizeHint() const {
    // Before any layout has run the hint assumes a width of 300; after that it reuses the last
    // width laid out.
    const int width = m_layout.width > 0 ? m_layout.width : 300;
    return {width, heightForWidth(width)};
}

QSize QVElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

void QVElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : layoutFor(width()).lines) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void QVElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_layout = {};
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace quorvel
