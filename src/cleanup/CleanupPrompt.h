#pragma once

#include "cleanup/ProcessingContext.h"

#include <QString>

namespace quorvel {

/// The system prompt of the clean-up: fixed rules that keep the model from answering or obeying
/// the dictation, then the formality, the user's vocabulary and style guidance, and the kind of
/// application the text goes to. Pure; any thread.
class CleanupPrompt {
public:
    /// The whole system prompt for `context`. With `isFragment` the prompt also asks the model to
    /// keep the open boundaries of one segment of a continuous dictation. Vocabulary entries are
    /// cut to 100 characters and the instructions to 500, so user data can't grow the prompt
    /// without bound.
    static QString build(const ProcessingContext& context, bool isFragment);

    /// The fixed rules every prompt starts with.
    static QString basePrompt();
    /// The block added for a segment of a continuous dictation (starts with a line feed).
    static QString fragmentBlock();
    /// The tone named for `formality`: 1, 2, 4 and 5 have their own, anything else is neutral.
    static QString formalityPhrase(int formality);
    /// The dictation as the user message: wrapped in <dictation> tags, otherwise unchanged.
    static QString userMessage(const QString& text);
};

} // namespace quorvel
