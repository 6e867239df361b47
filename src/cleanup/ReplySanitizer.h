#pragma once

#include <QString>

namespace quorvel {

/// Turns a language model's reply to a clean-up request into the text to insert.
///
/// Models asked to clean a dictation sometimes open with chatter ("Sure!", "Here is the cleaned
/// text:"), wrap the text in quotes, append notes about their changes, or answer the dictation
/// instead of cleaning it. `sanitize` strips one opening phrase, one pair of enclosing quotes and
/// any trailing notes, then falls back to the raw dictation whenever the result no longer looks
/// like a cleaned version of it. Pure; any thread.
class ReplySanitizer {
public:
    /// The text to insert for the model's `output` to a clean-up of `original`: the cleaned reply,
    /// or `original` unchanged when the reply shares too few words with it (under 30% of its
    /// distinct words, judged when it has at least 3), is more than three times longer (for
    /// dictations over 10 characters), or is shorter than 2 characters. Never fails.
    static QString sanitize(const QString& output, const QString& original);
};

} // namespace quorvel
