/*
 * A new history record with a fresh id and the current time. An empty `processedText` is replaced
 * by `rawText` before the word count is taken. For example, raw "hello world" with empty processed
 * text gives processed "hello world" and a word count of 2.
 */
#include "models/Transcription.h"

#include "base/Text.h"

namespace quorvel {

Transcription Transcription::create(const QString& rawText, const QString& processedText,
                                    std::optional<QString> appBundleID, std::optional<QString> appName,
                                    double durationSeconds, const Clock& clock) {
    Transcription record;
    record.id = QUuid::createUuid();
    record.rawText = rawText;
    record.processedText = processedText.isEmpty() ? rawText : processedText;
    record.timestamp = clock.currentDateTimeUtc();
    record.appBundleID = std::move(appBundleID);
    record.appName = std::move(appName);
    record.wordCount = Text::wordCount(record.processedText);
    record.durationSeconds = durationSeconds;
    record.isDismissed = false;
    return record;
}

} // namespace quorvel
