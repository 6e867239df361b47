/*
 * Provides the real Clock: steady_clock for monotonic time and one single-shot QTimer per delayed
 * call, owned by the application object. Each callAfter takes a fresh id that maps to its timer
 * until the timer fires or cancelCall removes it, so cancelling a finished or unknown id finds
 * nothing and returns.
 */
#include "base/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <unordered_map>

namespace quorvel {

qint64 Clock::millisecondsSince(TimePoint start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
}

namespace {
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    QDateTime currentDateTimeUtc() const override { return QDateTime::currentDateTimeUtc(); }

    CallId callAfter(Duration delay, std::function<void()> fn) override {
        const CallId id = ++m_nextId;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.emplace(id, timer);
        // The entry is erased before fn runs, so fn may schedule or cancel calls, and cancelling
        // its own id is then a no-op.
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)]() {
            m_timers.erase(id);
            timer->deleteLater();
            fn();
        });
        // Negative delays are clamped to zero, so the call fires on a later pass of the event
        // loop.
        timer->start(static_cast<int>(std::max<Duration::rep>(0, delay.count())));
        return id;
    }

    void cancelCall(CallId id) override {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }

private:
    CallId m_nextId = 0;
    std::unordered_map<CallId, QTimer*> m_timers;
};
} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace quorvel
