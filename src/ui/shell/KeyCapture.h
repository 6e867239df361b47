#pragma once

#include "system/HotkeyConfiguration.h"

#include <cstdint>
#include <map>

namespace quorvel {

/// The shortcut recorder's rule: turns the key presses and releases of one focused recorder into
/// a captured shortcut or a cancel, reading each ordinary key by its native scan code (the
/// physical key) and each modifier key by its symbol in the keyboard map, through the tables the
/// shortcut listener uses, so a captured shortcut means the same key on every layout and what
/// the listener will match.
///
///     KeyCapture capture;
///     const KeyCapture::Result r = capture.keyPressed(event->nativeScanCode(),
///                                                     event->nativeVirtualKey(), event->isAutoRepeat());
///
/// - A modifier key's press updates the held modifiers; when exactly one modifier is then held
///   and it is this key's, the modifier alone is captured (key code -1) at once.
/// - Any other key's press is captured with the modifiers held; Escape cancels instead.
/// - Releases, auto-repeats, Caps Lock, AltGr and the map's other modifier keys that are none of
///   ours, and keys the bindings cannot name give nothing.
/// Modifiers are known by their keys, never by the event's modifier flags (the right Alt of many
/// layouts arrives without the Alt flag). Plain value type.
class KeyCapture {
public:
    struct Result {
        enum class Kind { none, captured, cancelled };
        Kind kind = Kind::none;
        HotkeyConfiguration config; ///< when captured; its displayName in the stored vocabulary

        bool operator==(const Result&) const = default;
    };

    /// `nativeSymbol` is the key's symbol in the keyboard map (QKeyEvent::nativeVirtualKey on X11).
    Result keyPressed(std::uint32_t nativeScanCode, std::uint32_t nativeSymbol, bool isAutoRepeat = false);
    Result keyReleased(std::uint32_t nativeScanCode, bool isAutoRepeat = false);
    /// Forgets the held modifiers (the recorder lost the keyboard).
    void reset() { m_held.clear(); }

    /// The modifier bits of the modifier keys held now.
    std::uint64_t heldModifiers() const;

    static constexpr std::int64_t escapeKeyCode = 53;

private:
    std::map<std::uint32_t, std::uint64_t> m_held; // scan code -> its modifier bit
};

} // namespace quorvel
