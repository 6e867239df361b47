#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace quorvel {

/// Keeps values out of the settings file that Qt's INI reader cannot read safely.
///
/// Qt turns a value written as `@Variant(...)` back into a QVariant through QDataStream, and
/// for a list QDataStream reserves storage for a count stored in the value itself: a damaged or
/// crafted count asks for gigabytes while the file is read, at every start (fatal wherever memory
/// is limited, and in the sanitizer build). The guard reads lines, comments, quotes, escapes and lists the
/// way Qt's reader does and drops every line holding a variant other than a number, a bool, a character, a
/// string, bytes or a date and time (whose decoding allocates only as far as the data goes).
/// Quorvel never writes a variant itself; plain values, byte arrays and date-times are kept.
class SettingsFileGuard {
public:
    struct Vetted {
        QByteArray text;
        /// The raw keys of the dropped lines, in file order.
        QStringList droppedKeys;
        /// Qt's reader reports a format error for the text: a line that is neither a setting nor
        /// a section ("key=value", "[section]"), or a section without its closing bracket.
        bool malformed = false;
    };

    /// `text` with the unsafe lines removed (only their bytes: line ends stay).
    static Vetted vet(QByteArrayView text);
};

} // namespace quorvel
