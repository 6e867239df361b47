/*
 * Every query reports compositing, since the display server always composites.
 */
#include "platform/backends/NullCompositorWatcher.h"

namespace quorvel {

bool NullCompositorWatcher::isCompositing() const {
    return true;
}

} // namespace quorvel
