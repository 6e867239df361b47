/*
 * Keeps the modifier keys currently held, keyed by scan code, and turns each press into a Result.
 * A modifier press records its bit and may capture that modifier alone. Any other press is looked
 * up by scan code and captured together with the held bits. A release only forgets its key, which
 * is why the bits stay correct when two keys share a modifier.
 */
#include "ui/shell/KeyCapture.h"

#include "system/PhysicalKeys.h"

#include <bit>

namespace quorvel {

std::uint64_t KeyCapture::heldModifiers() const {
    std::uint64_t flags = 0;
    // The bits are ORed, so left and right keys with the same bit count once.
    for (const auto& [scanCode, flag] : m_held)
        flags |= flag;
    return flags;
}

KeyCapture::Result KeyCapture::keyPressed(std::uint32_t nativeScanCode, std::uint32_t nativeSymbol,
                                          bool isAutoRepeat) {
    if (isAutoRepeat)
        return {};
    if (const std::optional<std::uint64_t> modifier = PhysicalKeys::modifierOfSymbol(nativeSymbol)) {
        const std::uint64_t flag = *modifier;
        // A key the map knows as a modifier but that has no bit is neither held nor captured.
        if (flag == 0)
            return {};
        m_held[nativeScanCode] = flag;
        const std::uint64_t held = heldModifiers();
        // The modifier alone is captured only when it is the single one held. For example, with
        // Ctrl down, pressing Shift holds two bits and gives nothing.
        if (std::popcount(held) != 1 || (held & flag) == 0)
            return {};
        return {Result::Kind::captured,
                {HotkeyConfiguration::modifierOnlyKeyCode, held,
                 HotkeyConfiguration::displayString(HotkeyConfiguration::modifierOnlyKeyCode, held)}};
    }
    const std::optional<std::int64_t> keyCode = PhysicalKeys::virtualKeyCode(nativeScanCode);
    if (!keyCode)
        return {};
    if (*keyCode == escapeKeyCode)
        return {Result::Kind::cancelled, {}};
    const std::uint64_t held = heldModifiers();
    return {Result::Kind::captured, {*keyCode, held, HotkeyConfiguration::displayString(*keyCode, held)}};
}

KeyCapture::Result KeyCapture::keyReleased(std::uint32_t nativeScanCode, bool isAutoRepeat) {
    // A repeated release is skipped so that a key still held through auto-repeat stays counted.
    if (!isAutoRepeat)
        m_held.erase(nativeScanCode);
    return {};
}

} // namespace quorvel
