#include "cleanup/SnippetTrigger.h"

#include "base/Text.h"

namespace quorvel {

namespace {

bool isTrailingMark(QChar c) {
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u',':
    case u';':
    case u':':
        return true;
    default:
        return false;
    }
}

bool isWordCharacter(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// The code point that ends text[0, end).
char32_t codePointBefore(const QString& text, qsizetype end) {
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(end - 2), last);
    return last.unicode();
}

char32_t firstCodePoint(const QString& text) {
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

} // namespace

QString SnippetTrigger::normalizedDictation(const QString& text) {
    QString spoken = Text::trimmed(text).toLower();
    qsizetype end = spoken.size();
    while (end > 0 && isTrailingMark(spoken.at(end - 1)))
        --end;
    spoken.truncate(end);
    return spoken;
}

QString SnippetTrigger::normalizedTrigger(const QString& trigger) {
    return Text::trimmed(trigger).toLower();
}

bool SnippetTrigger::matches(const QString& dictation, const QString& trigger) {
    if (trigger.isEmpty() || !dictation.endsWith(trigger))
        return false;
    const qsizetype start = dictation.size() - trigger.size();
    if (start == 0)
        return true;
    // The suffix must start a word: the characters on either side of its start may not both
    // belong to a word, so "ok" never replaces a dictation ending in "book".
    return !(isWordCharacter(codePointBefore(dictation, start)) && isWordCharacter(firstCodePoint(trigger)));
}

} // namespace quorvel
