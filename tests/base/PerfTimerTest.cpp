/*
 * Checks the exact text of PerfTimer's step, failure and time-out lines as they reach the
 * diagnostic sink, with elapsed time taken from a virtual clock.
 */
#include "base/Diagnostics.h"
#include "base/PerfTimer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

TEST(PerfTimer, PrintsItsThreeFormsInWholeMilliseconds) {
    QStringList lines;
    auto previous = Diagnostics::setSink([&](const QString& line) { lines << line; });
    test::VirtualClock clock;
    PerfTimer timer(&clock);
    // The clock moves only here, after the timer is built, so every line below reports 1234ms.
    clock.advance(1234ms);
    timer.step(QStringLiteral("startDictation total"));
    timer.step(QStringLiteral("AI processing"), QStringLiteral("unchanged"));
    timer.failed(QStringLiteral("AI processing"), QStringLiteral("Request timed out."));
    timer.failed(QStringLiteral("Batch AI cleanup"));
    timer.timedOut(QStringLiteral("AI processing"), QStringLiteral(" (>5s), using raw text"));
    // The previous sink is restored before the checks, so a failing expectation does not leave
    // later lines flowing into this list.
    Diagnostics::setSink(previous);

    EXPECT_EQ(lines, QStringList({
                         QStringLiteral("[PERF] startDictation total: 1234ms"),
                         QStringLiteral("[PERF] AI processing: 1234ms (unchanged)"),
                         QStringLiteral("[PERF] AI processing failed after 1234ms: Request timed out."),
                         QStringLiteral("[PERF] Batch AI cleanup failed after 1234ms"),
                         QStringLiteral("[PERF] AI processing timed out after 1234ms (>5s), using raw text"),
                     }));
}
