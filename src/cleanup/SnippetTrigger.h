#pragma once

#include <QString>

namespace quorvel {

/// How a dictation is compared with snippet triggers. Pure; any thread.
///
/// A dictation and a trigger are compared without case and without the blanks and line breaks
/// at their ends; the dictation also loses one trailing run of the marks . ! ? , ; : (the
/// trigger keeps its own punctuation). A trigger matches the whole dictation, or its end when
/// that end starts a word: "my address" matches "This is my address." but "ok" does not match
/// "book".
class SnippetTrigger {
public:
    /// The dictation as compared: trimmed, lower-cased, trailing punctuation run removed (not
    /// trimmed again, so "my address ." keeps its blank).
    static QString normalizedDictation(const QString& text);
    /// The trigger as compared: trimmed and lower-cased.
    static QString normalizedTrigger(const QString& trigger);
    /// Whether the normalised `trigger` matches the normalised `dictation`. An empty trigger never
    /// matches.
    static bool matches(const QString& dictation, const QString& trigger);
};

} // namespace quorvel
