/*
 * Every query yields no front window, because there is no window system to ask.
 */
#include "platform/backends/NullFrontWindowReader.h"

namespace quorvel {

std::optional<FrontWindowInfo> NullFrontWindowReader::frontWindow() {
    return std::nullopt;
}

} // namespace quorvel
