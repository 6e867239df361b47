#pragma once

#include <QString>

namespace quorvel {

/// Text measures shared by every component, so "characters" always means user-perceived
/// characters (grapheme clusters).
class Text {
public:
    /// Number of grapheme clusters ("é" as e + combining accent, a flag or a family emoji count 1).
    static qsizetype characterCount(const QString& text);
    /// The first `count` grapheme clusters (all of the text when it is shorter).
    static QString leftCharacters(const QString& text, qsizetype count);
    /// The text without white space and line breaks at either end.
    static QString trimmed(const QString& text);
    /// Number of non-empty pieces when split on U+0020 (only the plain space separates words).
    static qsizetype wordCount(const QString& text);
};

} // namespace quorvel
