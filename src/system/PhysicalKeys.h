#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

/// The keys of the keyboard in the vocabulary the shortcut bindings store, from the native scan
/// code of a key event (on X11 the keycode, which names the physical key whatever the layout).
/// The shortcut listener reads keys through the same table, so a key recorded from a window's
/// key event means what the listener will match. Plain functions of a constant table: any thread.
class PhysicalKeys {
public:
    /// The virtual key code of the key; nothing for a key the bindings cannot name.
    static std::optional<std::int64_t> virtualKeyCode(std::uint32_t nativeScanCode);
    /// The modifier bit the key holds down (HotkeyConfiguration's shift, control, option or
    /// command bit; left and right keys alike), 0 for other keys and for Caps Lock.
    static std::uint64_t modifierFlag(std::uint32_t nativeScanCode);
    /// Caps Lock: a lock, neither a modifier of shortcuts nor a key of its own.
    static bool isCapsLock(std::uint32_t nativeScanCode);
};

} // namespace quorvel
