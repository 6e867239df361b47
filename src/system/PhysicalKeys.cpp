/*
 * Answers key lookups from the X11 key code table and limits the modifier flags to the bits the
 * shortcut bindings store.
 */
#include "system/PhysicalKeys.h"

#include "platform/x11/KeyCodeTable.h"
#include "system/HotkeyConfiguration.h"

namespace quorvel {

// Because the two masks must be equal, the masking below drops no bit that the listener reports.
static_assert(KeyCodeTable::modifierMask == HotkeyConfiguration::modifierMask,
              "the listener's modifier bits are the bindings' bits");

std::optional<std::int64_t> PhysicalKeys::virtualKeyCode(std::uint32_t nativeScanCode) {
    return KeyCodeTable::virtualKeyCode(nativeScanCode);
}

std::optional<std::uint64_t> PhysicalKeys::modifierOfSymbol(std::uint32_t nativeSymbol) {
    const std::optional<std::uint64_t> flag = KeyCodeTable::modifierOfKeysym(nativeSymbol);
    if (!flag)
        return std::nullopt;
    // A flag outside the mask becomes 0, so such a key is still reported as a modifier and not as
    // nothing.
    return *flag & HotkeyConfiguration::modifierMask;
}

} // namespace quorvel
