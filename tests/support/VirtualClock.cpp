/*
 * Keeps pending calls in a multimap ordered by due time and moves m_now only inside advance. Wall
 * time is derived as m_wallStart plus how far m_now has moved since m_wallAnchor. setWallTime
 * therefore resets both values, and every later advance carries the wall clock forward with it.
 */
#include "support/VirtualClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <iostream>

namespace quorvel::test {

VirtualClock::VirtualClock()
    : m_now(TimePoint{} + std::chrono::hours(1000))
    , m_wallStart(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC))
    , m_wallAnchor(m_now) {}

QDateTime VirtualClock::currentDateTimeUtc() const {
    // Example: after setWallTime(utc) while m_now is T, advance(90 s) makes this return utc plus
    // 90 000 ms.
    return m_wallStart.addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_wallAnchor).count());
}

void VirtualClock::setWallTime(const QDateTime& utc) {
    m_wallStart = utc.toUTC();
    m_wallAnchor = m_now;
}

Clock::CallId VirtualClock::callAfter(Duration delay, std::function<void()> fn) {
    const CallId id = ++m_nextId;
    // A negative delay is clamped to zero, so the call runs at the next advance; calls with equal
    // due times keep their insertion order.
    m_calls.emplace(m_now + std::max(delay, Duration::zero()), std::make_pair(id, std::move(fn)));
    return id;
}

void VirtualClock::cancelCall(CallId id) {
    // A linear search by id; an unknown id or the id of a call already run is ignored.
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (it->second.first == id) {
            m_calls.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(Duration by) {
    const TimePoint target = m_now + by;
    for (;;) {
        settle();
        // Real work that ends now may still schedule a call before the next one due.
        letRealWorkEnd();
        if (m_calls.empty() || m_calls.begin()->first > target)
            break;
        // The call is removed before it runs, so it may schedule or cancel others, and any new
        // call due by target is picked up on the next pass.
        auto node = m_calls.extract(m_calls.begin());
        m_now = std::max(m_now, node.key());
        node.mapped().second();
    }
    m_now = target;
    settle();
}

void VirtualClock::setRealWork(std::function<bool()> underWay) {
    m_realWork = std::move(underWay);
}

void VirtualClock::letRealWorkEnd() {
    if (!m_realWork)
        return;
    QElapsedTimer waited;
    waited.start();
    while (m_realWork()) {
        // Past realWorkBound (60 s) the step goes ahead even though the work has not finished.
        if (waited.elapsed() > std::chrono::milliseconds(realWorkBound).count()) {
            std::cerr << "VirtualClock: real work still under way after " << realWorkBound.count()
                      << " s; the clock moves on\n";
            return;
        }
        // Sleeping hands the processor to the threads doing the work.
        QThread::msleep(1);
        settle();
    }
}

std::optional<Clock::Duration> VirtualClock::untilNextCall() const {
    if (m_calls.empty())
        return std::nullopt;
    return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(m_calls.begin()->first - m_now));
}

void VirtualClock::settle() {
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        // processEvents returns false when it handled nothing, which ends settling; the cap of 100
        // rounds keeps an event that keeps reposting itself from hanging a test.
        if (!QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents))
            return;
    }
}

} // namespace quorvel::test
