/*
 * Measures and cuts text by grapheme clusters using QTextBoundaryFinder, through a wrapper that
 * merges a boundary falling between a zero-width joiner and a following pictograph. Word counting
 * splits only on plain spaces.
 */
#include "base/Text.h"

#include <QTextBoundaryFinder>

namespace quorvel {

namespace {
bool isPictographic(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2190 && c <= 0x21FF) ||
           (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x00A9 || c == 0x00AE ||
           c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D;
}

// Qt 6.4's segmentation predates the emoji zero-width-joiner rule, so "👨‍👩‍👧" comes out as three
// clusters; a boundary right after U+200D and before a pictograph is not a boundary.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString& text)
        : m_text(text), m_finder(QTextBoundaryFinder::Grapheme, text) {}

    qsizetype next() {
        for (;;) {
            const qsizetype position = m_finder.toNextBoundary();
            // -1 means there is no further boundary; the boundary at the text's end is returned
            // too, so "ab" yields 1, 2, then -1.
            if (position <= 0 || position >= m_text.size())
                return position;
            if (m_text.at(position - 1) != QChar(0x200D))
                return position;
            char32_t following = m_text.at(position).unicode();
            // A high surrogate followed by its partner is combined into one code point before the
            // pictograph test.
            if (m_text.at(position).isHighSurrogate() && position + 1 < m_text.size())
                following = QChar::surrogateToUcs4(m_text.at(position), m_text.at(position + 1));
            if (!isPictographic(following))
                return position;
        }
    }

private:
    // Only a reference is kept, so the QString must outlive this object.
    const QString& m_text;
    QTextBoundaryFinder m_finder;
};
} // namespace

qsizetype Text::characterCount(const QString& text) {
    if (text.isEmpty())
        return 0;
    CharacterBoundaries boundaries(text);
    qsizetype count = 0;
    // Each boundary after position 0 ends one cluster, so "ab" counts 2.
    while (boundaries.next() != -1)
        ++count;
    return count;
}

QString Text::leftCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    CharacterBoundaries boundaries(text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        position = boundaries.next();
        // When there are fewer clusters than count, the whole text is returned.
        if (position == -1)
            return text;
        ++seen;
    }
    return text.left(position);
}

QString Text::trimmed(const QString& text) { return text.trimmed(); }

qsizetype Text::wordCount(const QString& text) {
    qsizetype count = 0;
    bool inWord = false;
    // Only U+0020 ends a word, so tabs and line breaks count as word characters: "a\tb  c" gives
    // 2.
    for (QChar c : text) {
        if (c == QLatin1Char(' ')) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

} // namespace quorvel
