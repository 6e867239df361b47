#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace quorvel::bench {

/// Runs the event loop until `done` holds or `timeoutMs` passes; whether it held. Unlike
/// QTest::qWaitFor, which sleeps 10 ms between looks, this wakes for every event, so the figures
/// hold no sleep of the harness's own.
template <typename Predicate> bool spinUntil(Predicate done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // looks at the deadline even when no event comes
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace quorvel::bench
