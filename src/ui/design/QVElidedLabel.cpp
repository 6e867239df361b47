#include "ui/design/QVElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace quorvel {

namespace {
const QChar ellipsis(0x2026);

/// The start of `text` that can fill `lines` lines, cut between whole UTF-16 code points.
QString layoutPrefix(const QString& text, int lines, bool& cut) {
    const qsizetype limit = qsizetype(lines) * QVElidedLabel::layoutCharsPerLine;
    cut = text.size() > limit;
    if (!cut)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}
} // namespace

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

const QVElidedLabel::Layout& QVElidedLabel::layoutFor(int width) const {
    if (m_layout.width == width)
        return m_layout;
    m_layout = {};
    m_layout.width = width;
    if (m_text.isEmpty() || width <= 0) {
        m_layout.lines << m_text.left(layoutCharsPerLine);
        return m_layout;
    }
    bool cut = false;
    QString prefix = layoutPrefix(m_text, m_maxLines, cut);
    // QTextLayout breaks lines only at the Unicode line separator.
    prefix.replace(QLatin1Char('\n'), QChar::LineSeparator);
    prefix.replace(QLatin1Char('\r'), QChar::LineSeparator);

    const QFontMetricsF metrics(font());
    QTextLayout layout(prefix, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (m_layout.lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString piece = prefix.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        m_layout.lines << piece;
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();

    m_layout.elided = cut || consumed < prefix.size();
    if (m_layout.elided && !m_layout.lines.isEmpty()) {
        QString& last = m_layout.lines.last();
        if (metrics.horizontalAdvance(last + ellipsis) <= width)
            last += ellipsis;
        else
            last = metrics.elidedText(last + ellipsis + ellipsis, Qt::ElideRight, width);
    }
    return m_layout;
}

QStringList QVElidedLabel::visibleLines(int width) const {
    return layoutFor(width).lines;
}

bool QVElidedLabel::isElided(int width) const {
    return layoutFor(width).elided;
}

int QVElidedLabel::heightForWidth(int width) const {
    const int lines = std::max<qsizetype>(1, layoutFor(width).lines.size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize QVElidedLabel::sizeHint() const {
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
