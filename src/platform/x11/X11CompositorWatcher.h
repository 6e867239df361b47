#pragma once

#include "platform/x11/CompositorWatcher.h"

#include <memory>

namespace quorvel {

/// CompositorWatcher over the EWMH rule: a compositing manager owns the selection
/// `_NET_WM_CM_S<screen>` of the default screen. Changes of its owner arrive through the XFixes
/// extension on a display connection of its own, read from the main loop. Without XFixes it
/// reports the state it found at start; outside Qt's xcb platform (Wayland) it reports
/// compositing, and without a display it reports none.
class X11CompositorWatcher final : public CompositorWatcher {
    Q_OBJECT
public:
    explicit X11CompositorWatcher(QObject* parent = nullptr);
    ~X11CompositorWatcher() override;

    bool isCompositing() const override;

private:
    void readEvents();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
