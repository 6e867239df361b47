/*
 * Chains turns through one shared tail: each join() hands out the current tail for the turn to
 * wait on and installs a fresh one, which that turn resolves through the event loop when it is
 * destroyed.
 */
#include "system/ClipboardQueue.h"

#include <QCoreApplication>

namespace quorvel {

ClipboardQueue::Turn::Turn(ResumeOnce<bool> previous, ResumeOnce<bool> own)
    : m_previous(std::move(previous))
    , m_own(std::move(own)) {}

ClipboardQueue::Turn::~Turn() {
    if (!QCoreApplication::instance()) {
        m_own.resolve(true); // no event loop left to queue on
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [own = m_own]() mutable { own.resolve(true); }, Qt::QueuedConnection);
}

ClipboardQueue::ClipboardQueue() {
    // Resolved from the start, so the first turn ever joined does not wait.
    m_tail.resolve(true);
}

ClipboardQueue::Turn ClipboardQueue::join() {
    ResumeOnce<bool> previous = m_tail;
    ResumeOnce<bool> mine;
    m_tail = mine;
    return Turn(std::move(previous), std::move(mine));
}

} // namespace quorvel
