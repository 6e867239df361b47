#pragma once

#include "platform/x11/FrontWindowReader.h"

namespace quorvel {

/// The front-window reader of a session without a window system to ask: no window is ever in
/// front.
class NullFrontWindowReader final : public FrontWindowReader {
public:
    std::optional<FrontWindowInfo> frontWindow() override;
};

} // namespace quorvel
