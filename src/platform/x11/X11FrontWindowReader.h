#pragma once

#include "platform/x11/FrontWindowReader.h"

#include <memory>

namespace quorvel {

/// FrontWindowReader over EWMH (`_NET_ACTIVE_WINDOW`, `_NET_WM_PID`, WM_CLASS) on a Display
/// connection of its own; without a window manager, the input focus walked up to its top-level
/// window. Gives nothing when no display opens.
class X11FrontWindowReader final : public FrontWindowReader {
public:
    X11FrontWindowReader();
    ~X11FrontWindowReader() override;

    std::optional<FrontWindowInfo> frontWindow() override;
    /// `_NET_WM_PING`, to a window whose WM_PROTOCOLS lists it. The answer comes back to the root
    /// window, whose structure events this connection selects while a ping is out, as a window
    /// manager does.
    bool ping(quint64 windowId) override;
    bool pingAnswered() override;
    void endPing() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
