#pragma once

#include "system/HotkeyBindingStore.h"

#include <QString>

#include <cstdint>

namespace quorvel {

/// Names shortcuts for people, in Linux key names: "Ctrl", "Alt", "Shift", "Super" for the
/// modifier bits that are set, in that order, then the key, joined with " + " ("Alt",
/// "Alt + Space", "Ctrl + Alt + V"). The stored bindings keep their own vocabulary ("Option",
/// "Command" in `displayName`); every text shown to the user comes from here. Plain functions.
///
///     hint = QStringLiteral("Press %1 to start dictating")
///                .arg(ShortcutNames::pushToTalk(HotkeyBindingStore::load(defaults)));
class ShortcutNames {
public:
    /// A shortcut from its virtual key code (-1 for modifiers alone) and modifier bits (the four
    /// bits of HotkeyConfiguration; others are ignored). Empty for -1 without modifiers.
    static QString forPeople(std::int64_t keyCode, std::uint64_t modifiers);
    static QString forPeople(const HotkeyConfiguration& configuration);

    /// The Linux name of a virtual key code's key ("A", "Space", "Enter", "Backspace", "Esc",
    /// "F5", "Page Up"); "Key <code>" for a code without a name.
    static QString keyName(std::int64_t keyCode);

    /// The first shortcut of the action's binding when the binding is enabled and has one, else
    /// nothing (empty text).
    static QString forAction(const HotkeyBindingStore& store, HotkeyAction action);

    /// The push-to-talk shortcut for hints ("Press Alt to start dictating"): the binding's first
    /// shortcut, or the default binding's ("Alt") when none is set or the binding is disabled.
    static QString pushToTalk(const HotkeyBindingStore& store);
};

} // namespace quorvel
