/*
 * Wraps plain text with QTextLayout onto at most maxLines lines and ends the last line with an
 * ellipsis when text was left out. layoutPrefix first cuts the input, so the layout cost is
 * bounded by the lines shown. The loop then breaks the prefix into lines and records whether the
 * cut or the line limit dropped any text.
 */
#include "ui/design/ElidedText.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace quorvel {

namespace {
const QChar ellipsis(0x2026);

/// The start of `text` that can fill `lines` lines, cut between whole UTF-16 code points.
QString layoutPrefix(const QString& text, int lines, bool& cut) {
    // Example: maxLines 3 gives a limit of 3000. A 100,000-character text becomes its first 3000
    // units, or 2999 when unit 3000 starts a surrogate pair, and `cut` is set.
    const qsizetype limit = qsizetype(lines) * ElidedText::layoutCharsPerLine;
    cut = text.size() > limit;
    if (!cut)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}
} // namespace

ElidedText ElidedText::layout(const QString& text, const QFont& font, int width, int maxLines) {
    ElidedText result;
    // Zero or negative maxLines counts as 1.
    maxLines = std::max(1, maxLines);
    // No layout here: the result is one line of up to 1000 characters, and `elided` stays false.
    if (text.isEmpty() || width <= 0) {
        result.lines << text.left(layoutCharsPerLine);
        return result;
    }
    bool cut = false;
    QString prefix = layoutPrefix(text, maxLines, cut);
    // QTextLayout breaks lines only at the Unicode line separator.
    prefix.replace(QLatin1Char('\n'), QChar::LineSeparator);
    prefix.replace(QLatin1Char('\r'), QChar::LineSeparator);

    QTextLayout layout(prefix, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (result.lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString piece = prefix.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        result.lines << piece;
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();

    // The text counts as elided when the prefix was cut or the loop stopped before consuming all
    // of it.
    result.elided = cut || consumed < prefix.size();
    if (result.elided && !result.lines.isEmpty()) {
        const QFontMetricsF metrics(font);
        QString& last = result.lines.last();
        // The ellipsis is appended when it still fits. Otherwise QFontMetricsF::elidedText trims
        // the end of the line to `width`.
        if (metrics.horizontalAdvance(last + ellipsis) <= width)
            last += ellipsis;
        else
            last = metrics.elidedText(last + ellipsis + ellipsis, Qt::ElideRight, width);
    }
    return result;
}

} // namespace quorvel
