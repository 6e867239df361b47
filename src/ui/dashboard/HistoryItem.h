#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

/// What the home page shows of one history record (a `Transcription`), as plain data so the
/// page's rules link Qt Core only.
struct HistoryItem {
    QUuid id;
    QString processedText;
    QDateTime timestamp;
    std::optional<QString> appName;
    qint64 wordCount = 0;
    double durationSeconds = 0;
};

} // namespace quorvel
