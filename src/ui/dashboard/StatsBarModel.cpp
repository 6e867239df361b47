#include "ui/dashboard/StatsBarModel.h"

#include "ui/dashboard/LocalCalendar.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace quorvel {

StatsBarModel::StatsBarModel(const QList<HistoryItem>& items, const QTimeZone& timeZone) {
    QSet<qint64> days;
    double spokenSeconds = 0;
    qint64 spokenWords = 0;
    LocalCalendar calendar(timeZone);
    for (const HistoryItem& item : items) {
        if (item.timestamp.isValid())
            days.insert(calendar.dateOf(item.timestamp).toJulianDay());
        m_totalWords += item.wordCount;
        // The speed counts the records that know how long their words took to say: a session's
        // whole text repeats its pieces' words and carries no time of its own, and older records
        // have none.
        if (item.durationSeconds > 0) {
            spokenWords += item.wordCount;
            spokenSeconds += item.durationSeconds;
        }
    }
    m_dayCount = days.size();
    m_wordsPerMinute = wordsPerMinute(spokenWords, spokenSeconds);
}

qint64 StatsBarModel::wordsPerMinute(qint64 totalWords, double totalSeconds) {
    if (!(totalSeconds > 0) || totalWords < 1)
        return 0;
    const double perMinute = double(totalWords) / (totalSeconds / 60.0);
    const double rounded = std::round(perMinute);
    if (!std::isfinite(rounded) || rounded >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(rounded);
}

QString StatsBarModel::formatWordCount(qint64 words) {
    if (words >= 1000)
        return QString::asprintf("%.1fK", double(words) / 1000.0);
    return QString::number(words);
}

} // namespace quorvel
