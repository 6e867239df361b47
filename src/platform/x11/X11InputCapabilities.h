#pragma once

#include "platform/x11/InputCapabilities.h"

namespace quorvel {

/// InputCapabilities of an X11 session: key synthesis needs the XTest extension, global key
/// events XInput 2.1 or later. A Wayland session has neither, whatever XWayland offers, since
/// keys of Wayland clients never pass through it.
class X11InputCapabilities final : public InputCapabilities {
public:
    Capability keySynthesis() override;
    Capability globalKeyEvents() override;
};

} // namespace quorvel
