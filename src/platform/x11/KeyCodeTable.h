#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

/// Maps X11 keycodes to the virtual key codes and modifier bits that shortcut bindings store.
///
/// X11 keycodes name physical keys (evdev code + 8), whatever the keyboard layout, and so do the
/// virtual key codes, which number the keys of a US keyboard by position ("A" is 0, Space 49,
/// Escape 53). The table is fixed, so a stored shortcut means the same key on every layout.
/// Modifiers carry one bit each: Shift 0x20000, Control 0x40000, Alt (option) 0x80000, Super
/// (command) 0x100000; Caps Lock 0x10000; which keys they are comes from the keyboard map's
/// symbols (modifierOfKeysym). Plain functions of constant tables: any thread.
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
    /// The modifier bit of a key whose symbol in the keyboard map is `keysym` (left and right
    /// alike: Shift, Control, Alt and Meta as option, Super as command, Caps Lock); 0 for the
    /// other modifier keys of X11 (AltGr, Mode_switch, Num Lock, the group keys), which are no
    /// modifier of ours; nothing for a key that is no modifier key. Which physical key carries
    /// which symbol is the map's business: the listener and the recorder ask it.
    static std::optional<std::uint64_t> modifierOfKeysym(std::uint32_t keysym);
};

} // namespace quorvel
