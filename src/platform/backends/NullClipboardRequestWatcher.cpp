/*
 * Every activity query answers false, because no clipboard fetch is seen here.
 */
#include "platform/backends/NullClipboardRequestWatcher.h"

namespace quorvel {

bool NullClipboardRequestWatcher::isActive() const {
    return false;
}

} // namespace quorvel
