#include "platform/backends/NullEventTap.h"

namespace quorvel {

NullEventTap::NullEventTap(QString reason)
    : m_reason(std::move(reason)) {}

bool NullEventTap::start(Handler*) {
    return false;
}

// Nothing ever runs on a tap thread here; the clock is only handed to the matcher.
Clock& NullEventTap::clock() {
    return Clock::system();
}

std::vector<EventTap::KeyCombination> NullEventTap::setGrabs(const std::vector<KeyCombination>&) {
    return {};
}

} // namespace quorvel
