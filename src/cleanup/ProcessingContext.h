#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

/// What one clean-up is told about the user and the target application. The dictation
/// controller fills it just before each clean-up (see `ContextBuilder::makeContext`).
struct ProcessingContext {
    /// Formality of the resolved writing style, normally 1 (very casual) to 5 (formal); any other
    /// value reads as neutral.
    int formality = 3;
    /// The style's own guidance, as the user typed it; empty when none.
    QString customInstructions;
    /// One line per custom-dictionary entry: "word → expansion", or the word alone.
    QStringList dictionaryEntries;
    /// How the prompt names the target's category (`promptPhrase`): "email", "code", ...
    QString appCategory = QStringLiteral("other");

    friend bool operator==(const ProcessingContext&, const ProcessingContext&) = default;
};

} // namespace quorvel
