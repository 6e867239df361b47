#pragma once

#include "base/ResumeOnce.h"

namespace quorvel {

/// Puts every use of the clipboard that spans several steps (snapshot, set, paste and restore;
/// copy, read and restore) in one line, so that two of them never interleave: otherwise one could
/// snapshot or read what the other has just put there, and the user's clipboard would be lost or
/// sent where it does not belong.
///
///     ClipboardQueue::Turn turn = queue.join();
///     co_await turn;               // every earlier turn has ended
///     ... snapshot, set, paste, restore ...
///     // the next turn starts from the event loop once `turn` is destroyed
///
/// Turns run in the order of `join()` calls. A turn shares its state with the queue rather than
/// pointing at it, so it may outlive the queue. Main thread.
class ClipboardQueue {
public:
    class Turn {
    public:
        Turn(ResumeOnce<bool> previous, ResumeOnce<bool> own);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        /// Lets the next turn start (queued on the event loop, not inside this one's unwinding).
        ~Turn();

        /// Settles once every earlier turn has ended.
        auto operator co_await() const { return m_previous.operator co_await(); }

    private:
        ResumeOnce<bool> m_previous;
        ResumeOnce<bool> m_own;
    };

    ClipboardQueue();

    /// Queues the caller behind every turn taken before.
    Turn join();

private:
    ResumeOnce<bool> m_tail;
};

} // namespace quorvel
