#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace quorvel {

/// A spoken trigger phrase that expands into stored text.
struct Snippet {
    QUuid id;
    /// The phrase the user says, as typed.
    QString trigger;
    /// The text inserted in its place.
    QString content;
    /// A free label (such as work or personal); may be empty.
    QString category;
    QDateTime createdAt;
    /// Raised by one each time the snippet is matched.
    qint64 usageCount = 0;

    /// A new snippet: new id, created now, used 0 times; the texts are kept as given.
    static Snippet create(const QString& trigger, const QString& content, const QString& category,
                          const Clock& clock = Clock::system());

    friend bool operator==(const Snippet&, const Snippet&) = default;
};

} // namespace quorvel
