/*
 * Checks that the text helpers count and cut by user-perceived characters (grapheme clusters)
 * rather than UTF-16 units, and how trimming and word counting treat whitespace.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

using quorvel::Text;

TEST(Text, CountsUserPerceivedCharacters) {
    struct Case {
        QString text;
        qsizetype characters;
    };
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("hello"), 5},
        {QStringLiteral("e\u0301te\u0301"), 3},                            // combining accents
        {QStringLiteral("\U0001F1E9\U0001F1EA"), 1},                       // a flag
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1}, // a family
        {QStringLiteral("東京 ✓"), 4},
        {QStringLiteral("a\r\nb"), 3}, // CR LF is one character
    };
    // The text is attached to each failure message so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(Text::characterCount(c.text), c.characters) << c.text.toStdString();
}

TEST(Text, CutsOnCharacterBoundaries) {
    const QString text = QStringLiteral("ae\u0301\U0001F1E9\U0001F1EAz");
    EXPECT_EQ(Text::leftCharacters(text, 0), QString());
    // A cut at 2 keeps the e with its accent whole; a cut at 3 brings the two-code-point flag
    // along whole; a count past the end returns the text unchanged.
    EXPECT_EQ(Text::leftCharacters(text, 2), QStringLiteral("ae\u0301"));
    EXPECT_EQ(Text::leftCharacters(text, 3), QStringLiteral("ae\u0301\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(Text::leftCharacters(text, 99), text);
}

TEST(Text, TrimsAndCountsWords) {
    EXPECT_EQ(Text::trimmed(QStringLiteral(" \n\thello world \r\n")), QStringLiteral("hello world"));
    // Leading, trailing and repeated blanks produce no empty words, so this gives three.
    EXPECT_EQ(Text::wordCount(QStringLiteral("  one two  three ")), 3);
    EXPECT_EQ(Text::wordCount(QStringLiteral("one\ttwo\nthree")), 1); // only U+0020 separates
    EXPECT_EQ(Text::wordCount(QString()), 0);
}
