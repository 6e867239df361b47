/*
 * Removes the ellipses and surrounding blanks that a cut-off segment's text can carry.
 */
#include "core/StripTrailingEllipsis.h"

namespace quorvel {

namespace {

bool isBlankWithoutLineBreak(QChar c) {
    // Tabs and Unicode space separators count as blanks; line breaks are neither, so they survive
    // the trim.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString stripTrailingEllipsis(const QString& text) {
    QString result = text;
    // Example: "Hi ...…" loses the "…", then the "...", then the space, giving "Hi".
    while (result.endsWith(QChar(0x2026)))
        result.chop(1);
    while (result.endsWith(QStringLiteral("...")))
        result.chop(3);
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && isBlankWithoutLineBreak(result.at(begin)))
        ++begin;
    while (end > begin && isBlankWithoutLineBreak(result.at(end - 1)))
        --end;
    return result.mid(begin, end - begin);
}

} // namespace quorvel
