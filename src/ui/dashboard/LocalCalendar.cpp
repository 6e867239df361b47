/*
 * Maps an instant to its calendar day in one zone by caching the zone's UTC offset together with
 * the span between the zone's neighbouring transitions where that offset holds. dateOf looks the
 * offset up again only when an instant falls outside that span, then adds it and floor-divides by
 * a day's milliseconds.
 */
#include "ui/dashboard/LocalCalendar.h"

#include <limits>

namespace quorvel {

LocalCalendar::LocalCalendar(QTimeZone timeZone)
    : m_zone(std::move(timeZone)) {}

QDate LocalCalendar::dateOf(const QDateTime& instant) {
    if (!instant.isValid())
        return {};
    const qint64 ms = instant.toMSecsSinceEpoch();
    // The cache starts empty because m_validFrom (1) is above m_validUntil (0), so the first call
    // always does the lookup.
    if (ms < m_validFrom || ms >= m_validUntil) {
        m_offsetMs = qint64(m_zone.offsetFromUtc(instant)) * 1000;
        m_validFrom = std::numeric_limits<qint64>::min();
        m_validUntil = std::numeric_limits<qint64>::max();
        if (m_zone.hasTransitions()) {
            // Asking one millisecond later lets a transition at exactly this instant count as the
            // span's start.
            const auto previous = m_zone.previousTransition(instant.addMSecs(1));
            const auto next = m_zone.nextTransition(instant);
            if (previous.atUtc.isValid())
                m_validFrom = previous.atUtc.toMSecsSinceEpoch();
            if (next.atUtc.isValid())
                m_validUntil = next.atUtc.toMSecsSinceEpoch();
        }
    }
    // Days counted from the epoch in local time; floor division for instants before 1970.
    const qint64 local = ms + m_offsetMs;
    qint64 days = local / 86'400'000;
    // Example: local = -1 ms gives -1 / 86,400,000 = 0 with remainder -1, so days becomes -1,
    // which is 31 Dec 1969.
    if (local % 86'400'000 < 0)
        --days;
    return QDate(1970, 1, 1).addDays(days);
}

} // namespace quorvel
