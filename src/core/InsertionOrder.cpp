#include "core/InsertionOrder.h"

#include "base/Spawn.h"

#include <QString>

namespace quorvel {

InsertionOrder::Turn InsertionOrder::reserve() {
    auto place = std::make_shared<Place>();
    place->before = m_last;
    m_last = place->after;
    return Turn(std::move(place));
}

void InsertionOrder::Place::release() {
    if (released)
        return;
    released = true;
    if (before.isSettled()) {
        after.resolve(true);
        return;
    }
    // Given up before its turn came: the places after it still wait for the ones before it.
    spawnNow(
        [before = before, after = after]() mutable -> QCoro::Task<> {
            co_await before;
            after.resolve(true);
        },
        QStringLiteral("insertion order"));
}

QCoro::Task<bool> InsertionOrder::Turn::wait(CancelToken token) const {
    if (!m_place || m_place->before.isSettled())
        co_return true;
    const ResumeOnce<bool> before = m_place->before;
    if (token.isCancelled())
        co_return false;
    ResumeOnce<bool> ready;
    // Resolved from the event loop, not inside the cancel: whoever cancels may be walking its
    // own list of insertions.
    const auto cancelled = token.onCancel([ready] {
        spawn(
            [ready]() mutable -> QCoro::Task<> {
                ready.resolve(false);
                co_return;
            },
            QStringLiteral("insertion order cancel"));
    });
    spawnNow(
        [before, ready]() mutable -> QCoro::Task<> {
            co_await before;
            ready.resolve(true);
        },
        QStringLiteral("insertion order wait"));
    const bool inTurn = co_await ready;
    co_return inTurn;
}

void InsertionOrder::Turn::release() {
    if (m_place)
        m_place->release();
}

} // namespace quorvel
