#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

/// One entry of the dictation history.
struct Transcription {
    QUuid id;
    /// The transcript as recognised, before any clean-up.
    QString rawText;
    /// The cleaned or final text; the raw text when the creating path had none.
    QString processedText;
    QDateTime timestamp;
    /// The application that received the text; the dictation paths leave both empty.
    std::optional<QString> appBundleID;
    std::optional<QString> appName;
    /// Pieces of `processedText` separated by U+0020, empty pieces not counted.
    qint64 wordCount = 0;
    double durationSeconds = 0.0;
    /// Set by no operation of the application; the retention purge removes records that have it.
    bool isDismissed = false;

    /// A new record: new id, time stamp now, `processedText` falling back to `rawText` when empty,
    /// its word count, not dismissed.
    static Transcription create(const QString& rawText, const QString& processedText,
                                std::optional<QString> appBundleID = std::nullopt,
                                std::optional<QString> appName = std::nullopt, double durationSeconds = 0.0,
                                const Clock& clock = Clock::system());

    friend bool operator==(const Transcription&, const Transcription&) = default;
};

} // namespace quorvel
