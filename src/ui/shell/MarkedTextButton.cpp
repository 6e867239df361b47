/*
 * Draws a button label in which the text between pairs of double asterisks is bold. setMarkedText
 * keeps the marked string and gives the button the same text without asterisks as its text and
 * accessible name. sizeHint and paintEvent both split the kept string with pieces and measure each
 * piece in the regular or the DemiBold font, so the painted run matches the hinted width. Return
 * presses the button through ButtonKeys, as Space does.
 */
#include "ui/shell/MarkedTextButton.h"

#include "ui/design/ButtonKeys.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace quorvel {

MarkedTextButton::MarkedTextButton(const QString& markedText, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(Color::qvTextSecondary()) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMarkedText(markedText);
}

void MarkedTextButton::setMarkedText(const QString& markedText) {
    // An unchanged label skips the geometry and repaint work. The constructor's default empty
    // label also returns here, so the text stays empty.
    if (m_markedText == markedText)
        return;
    m_markedText = markedText;
    QString plain;
    for (const auto& [piece, bold] : pieces(markedText))
        plain += piece;
    setText(plain);
    setAccessibleName(plain);
    updateGeometry();
    update();
}

void MarkedTextButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

QList<std::pair<QString, bool>> MarkedTextButton::pieces(const QString& markedText) {
    QList<std::pair<QString, bool>> result;
    // Parts at even indexes are regular and parts at odd indexes are bold, and empty parts are
    // dropped. "Don't have an account? **Sign up**" gives "Don't have an account? " (regular),
    // "Sign up" (bold) and a dropped "". With an unpaired marker, "a**b" makes "b" bold.
    const QStringList parts = markedText.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts.at(i).isEmpty())
            result.append({parts.at(i), i % 2 == 1});
    }
    return result;
}

void MarkedTextButton::keyPressEvent(QKeyEvent* event) {
    if (ButtonKeys::pressOnReturn(*this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

QFont MarkedTextButton::boldFont() const {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    return bold;
}

QSize MarkedTextButton::sizeHint() const {
    const QFontMetricsF regular(font());
    const QFontMetricsF bold(boldFont());
    double width = 0;
    for (const auto& [piece, isBold] : pieces(m_markedText))
        width += (isBold ? bold : regular).horizontalAdvance(piece);
    // The 4 adds 2 pixels on each side. paintEvent takes the same 4 off again to find the width of
    // the text alone.
    return QSize(int(std::ceil(width)) + 4, int(std::ceil(std::max(regular.height(), bold.height()))) + 4);
}

void MarkedTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(isEnabled() ? m_color : Color::qvTextTertiary());
    const QFont regularFont = font();
    const QFont bold = boldFont();
    const QFontMetricsF regular(regularFont);
    // Centres the run horizontally: a widget 120 wide with 100 pixels of text starts at x = 10.
    double x = (width() - (sizeHint().width() - 4)) / 2.0;
    // This baseline centres the span from ascent to descent vertically in the widget.
    const double baseline = (height() + regular.ascent() - regular.descent()) / 2.0;
    for (const auto& [piece, isBold] : pieces(m_markedText)) {
        painter.setFont(isBold ? bold : regularFont);
        painter.drawText(QPointF(x, baseline), piece);
        // Each piece is measured in the font it was just drawn in, so the next piece starts where
        // this one ends.
        x += QFontMetricsF(painter.font()).horizontalAdvance(piece);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::withOpacity(m_color, 0.5), 1, Qt::DotLine));
        // The -1 adjustment keeps the right and bottom edges of the dotted focus frame inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace quorvel
