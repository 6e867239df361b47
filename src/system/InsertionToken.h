#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

/// What `TextInserter::insert` typed and when it finished (after the clipboard was put back).
struct InsertionToken {
    QString text;
    QDateTime insertedAt; ///< UTC
};

} // namespace quorvel
