#pragma once

#include <QFont>
#include <QStringList>

namespace quorvel {

/// Plain text wrapped onto at most `maxLines` lines at a width, the last line ending in "…"
/// when the text does not fit. Only the start of a very long text is laid out (enough for the
/// lines shown), so 100,000 characters cost no more than a short text. Used by QVElidedLabel
/// and by rows that paint their text themselves.
struct ElidedText {
    QStringList lines;
    bool elided = false;

    static ElidedText layout(const QString& text, const QFont& font, int width, int maxLines);

    /// Characters laid out per line shown, at most: no line of a real window holds more.
    static constexpr int layoutCharsPerLine = 1000;
};

} // namespace quorvel
