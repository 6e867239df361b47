#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

/// The keys of the keyboard in the vocabulary the shortcut bindings store. An ordinary key is
/// named by its native scan code (on X11 the keycode, which names the physical key whatever the
/// layout); a modifier key by its symbol in the keyboard map (on X11 the event's keysym), so the
/// right Alt of a German layout, AltGr, is no Alt. The shortcut listener reads keys through the
/// same tables, so a key recorded from a window's key event means what the listener will match.
/// Plain functions of constant tables: any thread.
class PhysicalKeys {
public:
    /// The virtual key code of the key; nothing for a key the bindings cannot name.
    static std::optional<std::int64_t> virtualKeyCode(std::uint32_t nativeScanCode);
    /// For a modifier key, by its symbol: the modifier bit it holds down (HotkeyConfiguration's
    /// shift, control, option or command bit; left and right keys alike), or 0 for a modifier key
    /// that is none of those (Caps Lock, AltGr, Num Lock). Nothing for a key that is no modifier.
    static std::optional<std::uint64_t> modifierOfSymbol(std::uint32_t nativeSymbol);
};

} // namespace quorvel
