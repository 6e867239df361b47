#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

/// Maps X11 keycodes to the virtual key codes and modifier bits that shortcut bindings store.
///
/// X11 keycodes name physical keys (evdev code + 8), whatever the keyboard layout, and so do the
/// virtual key codes, which number the keys of a US keyboard by position ("A" is 0, Space 49,
/// Escape 53). The table is fixed, so a stored shortcut means the same key on every layout.
/// Modifier keys carry one bit each: Shift 0x20000, Control 0x40000, Alt (option) 0x80000,
/// Super (command) 0x100000; Caps Lock 0x10000. Plain functions of a constant table: any thread.
class KeyCodeTable {
public:
    static constexpr std::uint64_t capsLockFlag = 0x10000;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint64_t modifierMask = shiftFlag | controlFlag | optionFlag | commandFlag;

    /// The virtual key code of an X11 keycode; nothing for keys outside the table.
    static std::optional<std::int64_t> virtualKeyCode(unsigned x11Keycode);
    /// The X11 keycode of a virtual key code; nothing for codes outside the table.
    static std::optional<unsigned> x11Keycode(std::int64_t virtualKeyCode);
    /// The modifier bit a key holds down (left and right keys alike), 0 for other keys.
    static std::uint64_t modifierFlag(unsigned x11Keycode);
    /// Whether the key is a modifier key (including Caps Lock): it changes flags, it is not typed.
    static bool isModifierKey(unsigned x11Keycode) { return modifierFlag(x11Keycode) != 0; }
};

} // namespace quorvel
