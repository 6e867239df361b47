#pragma once

#include "ui/dashboard/HistoryItem.h"

#include <QList>
#include <QTimeZone>

namespace quorvel {

/// The home page's one-line summary of the whole history: on how many days the user dictated,
/// how many words, and how fast. Computed from every record each time; nothing is stored.
class StatsBarModel {
public:
    /// Days are calendar days in `timeZone` (the user's).
    StatsBarModel(const QList<HistoryItem>& items, const QTimeZone& timeZone);

    /// Distinct calendar days with at least one record (not a streak).
    qint64 dayCount() const { return m_dayCount; }
    /// The sum of the records' word counts.
    qint64 totalWords() const { return m_totalWords; }
    /// Words per minute of recorded speech, rounded half away from zero; 0 when there are no
    /// words or no recorded time. A quotient beyond the integer range gives the largest integer.
    qint64 wordsPerMinute() const { return m_wordsPerMinute; }
    /// "999", "1.0K", "12.3K", "1000.0K": thousands with one decimal and a point whatever the
    /// locale, from 1000 on.
    QString formattedWordCount() const { return formatWordCount(m_totalWords); }

    static QString formatWordCount(qint64 words);
    static qint64 wordsPerMinute(qint64 totalWords, double totalSeconds);

private:
    qint64 m_dayCount = 0;
    qint64 m_totalWords = 0;
    qint64 m_wordsPerMinute = 0;
};

} // namespace quorvel
