#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

/// What `TextInserter::insert` typed and when it finished (after the clipboard was put back).
struct InsertionToken {
    QString text;
    QDateTime insertedAt; ///< UTC
    /// Whether the text was sent to the application (pasted or typed key by key): false when the
    /// insertion was cancelled first or nothing could be typed.
    bool typed = false;
};

} // namespace quorvel
