/*
 * Times a step on an injected clock, from construction or the last restart, and formats the
 * elapsed milliseconds into "[PERF] " lines for Diagnostics.
 */
#include "base/PerfTimer.h"

#include "base/Diagnostics.h"

namespace quorvel {

PerfTimer::PerfTimer(Clock* clock) : m_clock(clock), m_start(clock->now()) {}

qint64 PerfTimer::elapsedMs() const { return m_clock->millisecondsSince(m_start); }

void PerfTimer::restart() { m_start = m_clock->now(); }

void PerfTimer::step(const QString& step, const QString& detail) const {
    // Example: step("Load", "cache") after 42 ms prints "[PERF] Load: 42ms (cache)"; an empty
    // detail drops the brackets.
    QString text = step + QStringLiteral(": ") + QString::number(elapsedMs()) + QStringLiteral("ms");
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    line(text);
}

void PerfTimer::failed(const QString& step, const QString& reason) const {
    QString text = step + QStringLiteral(" failed after ") + QString::number(elapsedMs()) + QStringLiteral("ms");
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    line(text);
}

void PerfTimer::timedOut(const QString& step, const QString& suffix) const {
    // The suffix is appended with no separator, so the caller supplies any leading space.
    line(step + QStringLiteral(" timed out after ") + QString::number(elapsedMs()) + QStringLiteral("ms") + suffix);
}

void PerfTimer::line(const QString& text) { Diagnostics::line(QStringLiteral("[PERF] ") + text); }

} // namespace quorvel
