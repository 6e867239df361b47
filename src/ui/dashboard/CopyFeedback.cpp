/*
 * Sets the copied flag on each click and schedules its reset through the owner's scheduler.
 */
#include "ui/dashboard/CopyFeedback.h"

namespace quorvel {

void CopyFeedback::clicked() {
    set(true);
    m_schedule(resetDelay, [this] { set(false); });
}

void CopyFeedback::set(bool copied) {
    // Repeated sets are dropped, so onChange fires only on a real change.
    if (m_copied == copied)
        return;
    m_copied = copied;
    if (m_onChange)
        m_onChange(copied);
}

} // namespace quorvel
