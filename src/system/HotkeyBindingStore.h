#pragma once

#include "system/HotkeyBinding.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace quorvel {

class UserDefaults;

/// All shortcut bindings, keyed by action. The key of an entry, not the binding's own `action`
/// field, decides what the binding triggers.
///
/// Stored in the user defaults under "hotkeyBindings" as UTF-8 JSON bytes:
///     {"bindings":["pushToTalk",{"action":"pushToTalk","configs":[{"keyCode":-1,
///       "modifiers":524288,"displayName":"Option"}],"isEnabled":true}, ...]}
/// an array alternating an action's raw value and its binding. The shortcut listener, the
/// dictation controller and the shortcut editor all read and write this one format.
/// Plain value; load() and save() run on the main thread (UserDefaults is main-thread only).
class HotkeyBindingStore {
public:
    std::map<HotkeyAction, HotkeyBinding> bindings;

    /// One enabled binding per action: Option (push-to-talk), Control + Option + Space
    /// (hands-free), Option + = (command mode), Command + Option + V (paste the last
    /// transcript), Escape (cancel).
    static HotkeyBindingStore defaults();

    /// The hands-free default of earlier versions, Option + Space: the window menu of xfwm4 and
    /// of Mutter/Metacity and the launcher of KDE Plasma 5 hold it, so it never reached us there.
    static HotkeyConfiguration earlierHandsFreeDefault();

    /// Once (behind "handsFreeDefaultMigrated"): a stored hands-free binding whose only
    /// shortcut is the earlier default moves to today's, keeping its enabled flag, unless
    /// another stored binding already uses today's. Nothing stored, nothing to move.
    static void migrateHandsFreeDefaultIfNeeded(UserDefaults& defaults);

    /// The stored bindings laid over the defaults: each stored action replaces its default binding
    /// whole; actions missing from the stored value keep their defaults. A missing value, a value
    /// that is not bytes, or bytes that do not decode give the defaults; the stored value is never
    /// changed here.
    static HotkeyBindingStore load(const UserDefaults& defaults);

    /// Writes the store's JSON bytes under "hotkeyBindings".
    void save(UserDefaults& defaults) const;

    /// Compact JSON in the stored format.
    QByteArray toJson() const;
    /// The decoded pairs of a stored value (only the actions it names), or nothing when any part
    /// is malformed: bad JSON, a missing member or one of the wrong type, an unknown action, an
    /// odd-length bindings array. Of an action named twice, the later pair wins.
    static std::optional<HotkeyBindingStore> fromJson(const QByteArray& json);

    /// The first other enabled action (in action order) that already has exactly this shortcut
    /// (key code and all 64 modifier bits equal; display names ignored), or nothing.
    std::optional<HotkeyAction> conflictingAction(std::int64_t keyCode, std::uint64_t modifiers,
                                                  HotkeyAction excluding) const;

    bool operator==(const HotkeyBindingStore&) const = default;
};

} // namespace quorvel
