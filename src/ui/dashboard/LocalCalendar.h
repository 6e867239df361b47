#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace quorvel {

/// The calendar day of instants in one time zone, fast for long runs of nearby instants: the
/// zone's offset is looked up once per stretch between two of its transitions (summer time
/// changes), not once per instant. Converting each of 10,000 records through QTimeZone alone
/// costs several milliseconds.
class LocalCalendar {
public:
    explicit LocalCalendar(QTimeZone timeZone);

    QDate dateOf(const QDateTime& instant);

private:
    QTimeZone m_zone;
    qint64 m_validFrom = 1; ///< start of the cached stretch (ms since the epoch), empty at first
    qint64 m_validUntil = 0;
    qint64 m_offsetMs = 0;
};

} // namespace quorvel
