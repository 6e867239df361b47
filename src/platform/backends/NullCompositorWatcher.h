#pragma once

#include "platform/x11/CompositorWatcher.h"

namespace quorvel {

/// The compositor of a session without X11 (Wayland): its display server always composites.
class NullCompositorWatcher final : public CompositorWatcher {
    Q_OBJECT
public:
    using CompositorWatcher::CompositorWatcher;
    bool isCompositing() const override;
};

} // namespace quorvel
