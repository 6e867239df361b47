#pragma once

#include "platform/x11/UserInputHold.h"

#include <memory>

namespace quorvel {

/// UserInputHold on X11 (XInput 2): grabs the physical keyboards and pointers (the slave devices
/// that are not XTEST devices) on a connection of its own. A grabbed slave device leaves its master
/// for the grab, so our XTest keys, which come through the master's XTEST device, still reach the
/// focused window, while the user's key and button events come to us. At the release they are
/// typed again on the very device they came from (XTest device events), so the focused window and
/// the global key listener see them as the user's own, in their order.
///
/// Threads: a thread of its own owns the connection; it ends a hold that lasts longer than
/// `maximumHoldMs`. The main thread's calls wait for that thread's answer (one round trip).
class X11UserInputHold final : public UserInputHold {
public:
    X11UserInputHold();
    ~X11UserInputHold() override;

    bool hold() override;
    bool isHeld() override;
    void release() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
