#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

/// What a global shortcut asks the dictation controller to do. The raw value of each case is its
/// name ("pushToTalk"), which is also how stored bindings spell it.
enum class HotkeyAction {
    pushToTalk,          ///< record while held
    handsFree,           ///< toggle hands-free listening
    commandMode,         ///< dictate an instruction for the selected text
    pasteLastTranscript, ///< insert the last transcript again
    cancel,              ///< cancel the running dictation
};

/// Every action in declaration order.
inline constexpr std::array<HotkeyAction, 5> allHotkeyActions{
    HotkeyAction::pushToTalk, HotkeyAction::handsFree, HotkeyAction::commandMode,
    HotkeyAction::pasteLastTranscript, HotkeyAction::cancel};

/// The raw value (and identifier) of `action`: its case name.
QString hotkeyActionRawValue(HotkeyAction action);

/// The action whose raw value is exactly `rawValue` (case-sensitive); nothing for any other text.
std::optional<HotkeyAction> hotkeyActionFromRawValue(QStringView rawValue);

} // namespace quorvel
