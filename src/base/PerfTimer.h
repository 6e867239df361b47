#pragma once

#include "base/Clock.h"

#include <QString>

namespace quorvel {

/// Measures one step and prints its "[PERF] " line in one of three forms:
///   step + ": " + ms + "ms" [+ " (" + detail + ")"]
///   step + " failed after " + ms + "ms" [+ ": " + reason]
///   step + " timed out after " + ms + "ms" + suffix
/// Milliseconds are whole, truncated toward zero, on the given clock.
class PerfTimer {
public:
    explicit PerfTimer(Clock* clock = &Clock::system());

    qint64 elapsedMs() const;
    void restart();

    void step(const QString& step, const QString& detail = {}) const;
    void failed(const QString& step, const QString& reason = {}) const;
    void timedOut(const QString& step, const QString& suffix = {}) const;

    /// Prints "[PERF] " + text, for lines of another shape.
    static void line(const QString& text);

private:
    Clock* m_clock;
    Clock::TimePoint m_start;
};

} // namespace quorvel
