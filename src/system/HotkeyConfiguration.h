#pragma once

#include <QString>

#include <cstdint>

namespace quorvel {

/// One shortcut: a virtual key code (the US-layout key codes the bindings have always stored;
/// -1 for a shortcut of modifiers alone), a modifier bit set and the text the interface shows.
///
/// Modifier bits: shift 0x20000, control 0x40000, option (Alt) 0x80000, command (Super)
/// 0x100000. A shortcut taken over from older settings may carry further bits; matching looks
/// only at these four. Two configurations are equal when all three fields are.
struct HotkeyConfiguration {
    static constexpr std::int64_t modifierOnlyKeyCode = -1;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    /// The four modifier bits that matching compares.
    static constexpr std::uint64_t modifierMask = 0x1E0000;

    std::int64_t keyCode = modifierOnlyKeyCode;
    std::uint64_t modifiers = 0;
    QString displayName;

    bool isModifierOnly() const { return keyCode == modifierOnlyKeyCode; }
    /// `modifiers` reduced to the four bits that matching compares.
    std::uint64_t requiredModifiers() const { return modifiers & modifierMask; }

    bool operator==(const HotkeyConfiguration&) const = default;

    /// The name for a captured shortcut: "Control", "Option", "Shift", "Command" for the bits that
    /// are set, in that order, then the key's name when `keyCode` is 0 or more, joined with " + ".
    /// Other bits are ignored; -1 without modifiers gives the empty text.
    static QString displayString(std::int64_t keyCode, std::uint64_t modifiers);

    /// The US-layout name of a virtual key code ("A", "Space", "F5"); "Key <code>" for codes
    /// without a name of their own, negative codes included.
    static QString keyName(std::int64_t keyCode);
};

} // namespace quorvel
