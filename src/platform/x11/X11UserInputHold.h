#pragma once

#include "platform/x11/UserInputHold.h"

#include <memory>

namespace quorvel {

class SynthesizedKeyLedger;
class X11KeyHolders;

/// UserInputHold on X11 (XInput 2): grabs the physical keyboards and pointers (the slave devices
/// that are not XTEST devices) on a connection of its own. A grabbed slave device leaves its master
/// for the grab, so our XTest keys, which come through the master's XTEST device, still reach the
/// focused window, while the user's key and button events come to us. At the release they are
/// typed again through the XTEST devices, in their order, before the physical devices are given
/// back: the focused window and the global key listener (which ignores only what `ledger` lists)
/// see them as the user's own, a key still held at the end stays down until the finger lets go,
/// and nothing the user does after the release overtakes them. A grabbed pointer floats, so the
/// on-screen pointer stands still during the hold; at the release it is moved as the user moved
/// it, and each click lands where the user made it.
///
/// Threads: a thread of its own owns the connection; it ends a hold that lasts longer than
/// `maximumHoldMs`. The main thread's calls wait for that thread's answer (one round trip).
class X11UserInputHold final : public UserInputHold {
public:
    /// `ledger` is the one the key synthesizer and the listener share (a ledger of its own when
    /// null): the hold writes down the few keys it sends that are not the user's.
    explicit X11UserInputHold(std::shared_ptr<SynthesizedKeyLedger> ledger = {});
    /// The same with the key holders the key synthesizer shares (and their ledger).
    explicit X11UserInputHold(std::shared_ptr<X11KeyHolders> holders);
    ~X11UserInputHold() override;

    bool hold() override;
    bool isHeld() override;
    std::chrono::milliseconds timeLeft() override;
    void release() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
