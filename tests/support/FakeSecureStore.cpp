/*
 * Serves every operation through begin(), which records it and then suspends. It waits for the
 * next event-loop turn or, while hold() is in effect, for release() to resolve the gate it awaits.
 * Only after that are unavailability, write limits and items consulted, so a test can change them
 * while an operation waits.
 */
#include "support/FakeSecureStore.h"

#include <QTimer>

namespace quorvel::test {

namespace {
// A zero-delay timer resumes the coroutine on a later turn of the event loop rather than inside
// the caller's own call.
QCoro::Task<> nextTurn() {
    ResumeOnce<bool> turn;
    QTimer::singleShot(0, [turn]() mutable { turn.resolve(true); });
    co_await turn;
}
} // namespace

void FakeSecureStore::hold() {
    if (!m_gate)
        m_gate.emplace();
}

void FakeSecureStore::release() {
    if (!m_gate)
        return;
    // The gate is cleared before it is resolved, so operations that start while the waiters resume
    // are not held.
    ResumeOnce<bool> gate = *m_gate;
    m_gate.reset();
    gate.resolve(true);
}

// Records the operation, waits like a D-Bus round trip, and answers `unavailable` when told to.
QCoro::Task<std::optional<SecureStoreResult>> FakeSecureStore::begin(QString operation) {
    operations.append(operation);
    if (m_gate) {
        ResumeOnce<bool> gate = *m_gate;
        co_await gate;
    } else {
        co_await nextTurn();
    }
    if (m_unavailable)
        co_return SecureStoreResult::unavailable(*m_unavailable);
    co_return std::nullopt;
}

QCoro::Task<SecureStoreResult> FakeSecureStore::read(QString key) {
    auto started = begin(QStringLiteral("read ") + key);
    const auto refused = co_await std::move(started);
    if (refused)
        co_return *refused;
    if (!items.contains(key))
        co_return SecureStoreResult::notFound();
    co_return SecureStoreResult::success(items.value(key));
}

QCoro::Task<SecureStoreResult> FakeSecureStore::write(QString key, QString value) {
    auto started = begin(QStringLiteral("write ") + key);
    const auto refused = co_await std::move(started);
    if (refused)
        co_return *refused;
    // With a limit set, each write uses one permit, so failWritesAfter(1) lets one write through
    // and fails the next. Unavailable answers return earlier and use none.
    if (m_writesLeft) {
        if (*m_writesLeft <= 0)
            co_return SecureStoreResult::failed(
                QStringLiteral("unavailable, because the test refused the write"));
        --*m_writesLeft;
    }
    items.insert(key, value);
    co_return SecureStoreResult::success();
}

QCoro::Task<SecureStoreResult> FakeSecureStore::remove(QString key) {
    auto started = begin(QStringLiteral("remove ") + key);
    const auto refused = co_await std::move(started);
    if (refused)
        co_return *refused;
    items.remove(key);
    co_return SecureStoreResult::success();
}

} // namespace quorvel::test
