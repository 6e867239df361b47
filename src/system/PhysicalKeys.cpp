#include "system/PhysicalKeys.h"

#include "platform/x11/KeyCodeTable.h"
#include "system/HotkeyConfiguration.h"

namespace quorvel {

static_assert(KeyCodeTable::modifierMask == HotkeyConfiguration::modifierMask,
              "the listener's modifier bits are the bindings' bits");

std::optional<std::int64_t> PhysicalKeys::virtualKeyCode(std::uint32_t nativeScanCode) {
    return KeyCodeTable::virtualKeyCode(nativeScanCode);
}

std::uint64_t PhysicalKeys::modifierFlag(std::uint32_t nativeScanCode) {
    return KeyCodeTable::modifierFlag(nativeScanCode) & HotkeyConfiguration::modifierMask;
}

bool PhysicalKeys::isCapsLock(std::uint32_t nativeScanCode) {
    return KeyCodeTable::modifierFlag(nativeScanCode) == KeyCodeTable::capsLockFlag;
}

} // namespace quorvel
