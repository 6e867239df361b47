#include "platform/x11/X11EventTap.h"

#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11EventTapConnection.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <future>
#include <unordered_map>

namespace quorvel {

// Timers on the tap thread's event loop. Every call is made on that thread; after each callback
// the connection drains what the callback's X requests may have queued.
class X11EventTap::LoopClock final : public Clock {
public:
    explicit LoopClock(X11EventTap* tap)
        : m_tap(tap) {}

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    QDateTime currentDateTimeUtc() const override { return QDateTime::currentDateTimeUtc(); }

    CallId callAfter(Duration delay, std::function<void()> fn) override {
        const CallId id = ++m_nextId;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.emplace(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            // Keys the server had already sent when the moment came are matched first: on a
            // loaded machine the timer can run before a Tab typed 140 ms into an Alt hold has
            // been read, and that Tab makes the hold a chord. They may cancel this very call.
            if (m_tap->m_connection)
                m_tap->m_connection->syncAndDrain();
            if (m_timers.erase(id) == 0)
                return;
            timer->deleteLater();
            fn();
            if (m_tap->m_connection)
                m_tap->m_connection->drain();
        });
        timer->start(static_cast<int>(std::max<Duration::rep>(0, delay.count())));
        return id;
    }

    void cancelCall(CallId id) override {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        if (it->second)
            it->second->deleteLater();
        m_timers.erase(it);
    }

    /// On the tap thread as it ends: no call outlives the loop.
    void cancelAll() {
        for (auto& [id, timer] : m_timers) {
            if (timer)
                delete timer.data();
        }
        m_timers.clear();
    }

private:
    X11EventTap* m_tap;
    CallId m_nextId = 0;
    std::unordered_map<CallId, QPointer<QTimer>> m_timers;
};

class X11EventTap::TapThread final : public QThread {
public:
    TapThread(X11EventTap* tap, Handler* handler)
        : m_tap(tap)
        , m_handler(handler) {
        setObjectName(QStringLiteral("com.quorvel.hotkey"));
    }

    std::future<QString> opened() { return m_opened.get_future(); }

protected:
    void run() override {
        X11EventTapConnection connection(m_handler, m_tap->m_ledger);
        const QString failure = connection.open();
        if (failure.isEmpty()) {
            std::lock_guard lock(m_tap->m_connectionMutex);
            m_tap->m_connection = &connection;
        }
        m_opened.set_value(failure);
        if (failure.isEmpty())
            exec();
        {
            std::lock_guard lock(m_tap->m_connectionMutex);
            m_tap->m_connection = nullptr;
        }
        m_tap->m_clock->cancelAll();
    }

private:
    X11EventTap* m_tap;
    Handler* m_handler;
    std::promise<QString> m_opened;
};

X11EventTap::X11EventTap(std::shared_ptr<SynthesizedKeyLedger> ledger)
    : m_ledger(ledger ? std::move(ledger) : std::make_shared<SynthesizedKeyLedger>())
    , m_clock(std::make_unique<LoopClock>(this)) {}

X11EventTap::~X11EventTap() {
    stop();
}

bool X11EventTap::start(Handler* handler) {
    if (m_thread)
        return true;
    auto thread = std::make_unique<TapThread>(this, handler);
    std::future<QString> opened = thread->opened();
    thread->start(QThread::HighestPriority);
    const QString failure = opened.get();
    if (!failure.isEmpty()) {
        thread->wait();
        m_unavailableReason = failure;
        return false;
    }
    m_unavailableReason.clear();
    m_thread = std::move(thread);
    return true;
}

void X11EventTap::stop() {
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

bool X11EventTap::isRunning() const {
    return m_thread != nullptr;
}

QString X11EventTap::unavailableReason() const {
    return m_unavailableReason;
}

void X11EventTap::post(std::function<void()> fn) {
    std::lock_guard lock(m_connectionMutex);
    if (!m_connection)
        return;
    X11EventTapConnection* connection = m_connection;
    QMetaObject::invokeMethod(
        connection,
        [connection, fn = std::move(fn)] {
            fn();
            connection->drain();
        },
        Qt::QueuedConnection);
}

Clock& X11EventTap::clock() {
    return *m_clock;
}

// The connection pointer changes only on the tap thread, so the tap thread reads it unlocked.
std::vector<EventTap::KeyCombination> X11EventTap::setGrabs(const std::vector<KeyCombination>& combinations) {
    if (!m_connection)
        return {};
    return m_connection->setGrabs(combinations);
}

std::vector<EventTap::KeyCombination>
X11EventTap::takenAmong(const std::vector<KeyCombination>& combinations) {
    if (m_connection)
        return m_connection->takenAmong(combinations);
    // Not listening yet (the onboarding shows the shortcuts before the listener starts): a
    // connection of our own for the probe alone, gone before this returns. It sees the keys
    // typed meanwhile, and lets them all through.
    struct PassEverything final : EventTap::Handler {
        Disposition handleKeyEvent(const KeyEvent&) override { return Disposition::pass; }
    } passEverything;
    X11EventTapConnection probe(&passEverything, m_ledger);
    if (!probe.open().isEmpty())
        return {};
    return probe.takenAmong(combinations);
}

void X11EventTap::syncEvents() {
    if (m_connection)
        m_connection->syncAndDrain();
}

void X11EventTap::sendMaskingKey() {
    if (m_connection)
        m_connection->sendMaskingKey();
}

} // namespace quorvel
