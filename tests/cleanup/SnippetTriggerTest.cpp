/*
 * Checks SnippetTrigger's two normalisations and its match rule. The dictation is trimmed,
 * lowercased and loses its trailing punctuation. The trigger is only trimmed and lowercased. A
 * match is either the whole normalised dictation or an end of it that starts at a word boundary.
 */
#include "cleanup/SnippetTrigger.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using quorvel::SnippetTrigger;

namespace {
// matches() takes texts that are already normalised, so both sides go through their own
// normalisation first, as a caller must do.
bool matches(const QString& dictation, const QString& trigger) {
    return SnippetTrigger::matches(SnippetTrigger::normalizedDictation(dictation),
                                   SnippetTrigger::normalizedTrigger(trigger));
}
} // namespace

TEST(SnippetTrigger, MatchesWholeDictationOrAWordAtItsEnd) {
    const struct {
        const char* dictation;
        const char* trigger;
        bool matches;
    } cases[] = {
        {"My address.", "my address", true},
        {"my address!?", "my address", true},
        {"  This is my address \n", "My Address", true},
        {"This is my address", " my address\n", true},
        {"my address please", "my address", false},
        {"my address .", "my address", false}, // the blank before the full stop stays
        {"hello!", "hello!", false},           // the trigger keeps its punctuation, the dictation loses it
        {"Hello", "hello!", false},
        {"I read the book", "ok", false}, // a trigger only matches from the start of a word
        {"I read the book, ok", "ok", true},
        {"I read the book.ok", "ok", true},
        {"sign-off", "off", true}, // a hyphen ends a word
        {"Grüße Straße", "straße", true},
        {"Auf Wiedersehen ÉTÉ", "été", true},
        {"résumé", "sumé", false},
        {"see you 👋", "👋", true},
        {"東京", "京", false}, // no word break inside the word
        {"ok", "", false},
        {"ok", "   ", false},
        {"...", "", false},
    };
    // "my address ." fails because only the full stop goes and the blank before it stays, leaving
    // "my address ". "book" ends in "ok", but not at a word start.
    for (const auto& c : cases) {
        EXPECT_EQ(matches(QString::fromUtf8(c.dictation), QString::fromUtf8(c.trigger)), c.matches)
            << c.dictation << " / " << c.trigger;
    }
}

TEST(SnippetTrigger, NormalisesTheDictation) {
    EXPECT_EQ(SnippetTrigger::normalizedDictation(QStringLiteral(" My Address?!.\n")),
              QStringLiteral("my address"));
    // Only trailing punctuation goes: the inner comma stays, and so does the blank left before the
    // removed full stop.
    EXPECT_EQ(SnippetTrigger::normalizedDictation(QStringLiteral("wait, what .")),
              QStringLiteral("wait, what "));
    EXPECT_EQ(SnippetTrigger::normalizedDictation(QStringLiteral("...")), QString());
    EXPECT_EQ(SnippetTrigger::normalizedDictation(QStringLiteral("ÉCOLE")), QStringLiteral("école"));
}
