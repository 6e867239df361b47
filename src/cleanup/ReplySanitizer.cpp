#include "cleanup/ReplySanitizer.h"

#include "base/Text.h"

#include <QSet>

namespace quorvel {

namespace {

// Openings that models put before the text, tried in this order; only the first one removed
// counts. The apostrophes are plain ASCII.
constexpr const char* preambles[] = {
    "Here is the cleaned text:",
    "Here's the cleaned text:",
    "Here is the corrected text:",
    "Here's the corrected text:",
    "Here is the cleaned version:",
    "Here's the cleaned version:",
    "Here is the corrected version:",
    "Here's the corrected version:",
    "Sure!",
    "Sure,",
    "Certainly!",
    "Certainly,",
    "Of course!",
    "Of course,",
};

// Notes that models append on a line of their own; each is cut off with everything after it.
constexpr const char* trailers[] = {
    "Note:",   "NOTE:",     "(Note:",        "[Note:",       "I corrected",
    "I fixed", "I changed", "Changes made:", "Corrections:",
};

constexpr double minimumWordOverlap = 0.3;
constexpr qsizetype minimumWordsForOverlap = 3;
constexpr qsizetype maximumGrowth = 3;
constexpr qsizetype minimumLengthForGrowthCheck = 10;
constexpr qsizetype minimumResultCharacters = 2;

// Distinct lower-cased words; only the plain blank separates, so punctuation stays on its word.
QSet<QString> distinctWords(const QString& text) {
    const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

QString withoutPreamble(const QString& text) {
    for (const char* preambleText : preambles) {
        const QString preamble = QString::fromLatin1(preambleText);
        if (!text.startsWith(preamble, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(preamble.size());
        const QString restTrimmed = Text::trimmed(rest);
        // A reply that is nothing but the opening keeps it.
        if (restTrimmed.isEmpty())
            continue;
        // "Sure!Yes" is one word, not an opening followed by text.
        if (rest.front().isSpace() || preamble.endsWith(QLatin1Char(':')))
            return restTrimmed;
    }
    return text;
}

QString withoutQuotes(const QString& text) {
    const QChar quote(u'"');
    if (text.startsWith(quote) && text.endsWith(quote) && Text::characterCount(text) >= 3)
        return Text::trimmed(text.mid(1, text.size() - 2));
    return text;
}

QString withoutTrailers(QString text) {
    for (const char* trailerText : trailers) {
        const qsizetype at =
            text.indexOf(QLatin1Char('\n') + QString::fromLatin1(trailerText), 0, Qt::CaseInsensitive);
        if (at >= 0)
            text = Text::trimmed(text.left(at));
    }
    return text;
}

bool sharesTooFewWords(const QString& text, const QString& original) {
    const QSet<QString> originalWords = distinctWords(original);
    if (originalWords.size() < minimumWordsForOverlap)
        return false;
    const QSet<QString> textWords = distinctWords(text);
    qsizetype shared = 0;
    for (const QString& word : textWords) {
        if (originalWords.contains(word))
            ++shared;
    }
    return double(shared) / double(originalWords.size()) < minimumWordOverlap;
}

} // namespace

QString ReplySanitizer::sanitize(const QString& output, const QString& original) {
    QString text = Text::trimmed(output);
    text = withoutPreamble(text);
    text = withoutQuotes(text);
    text = withoutTrailers(text);

    if (sharesTooFewWords(text, original))
        return original;
    const qsizetype originalCharacters = Text::characterCount(original);
    const qsizetype textCharacters = Text::characterCount(text);
    if (textCharacters > maximumGrowth * originalCharacters &&
        originalCharacters > minimumLengthForGrowthCheck)
        return original;
    if (textCharacters < minimumResultCharacters)
        return original;
    return text;
}

} // namespace quorvel
