/*
 * Maps each HotkeyAction to its case-name string and back. The reverse lookup compares the text
 * with the raw value of every action in allHotkeyActions.
 */
#include "system/HotkeyAction.h"

namespace quorvel {

QString hotkeyActionRawValue(HotkeyAction action) {
    switch (action) {
    case HotkeyAction::pushToTalk:
        return QStringLiteral("pushToTalk");
    case HotkeyAction::handsFree:
        return QStringLiteral("handsFree");
    case HotkeyAction::commandMode:
        return QStringLiteral("commandMode");
    case HotkeyAction::pasteLastTranscript:
        return QStringLiteral("pasteLastTranscript");
    case HotkeyAction::cancel:
        return QStringLiteral("cancel");
    }
    // Reached only for a value outside the enum's cases. It gives the empty text, which no
    // action's raw value equals.
    return {};
}

std::optional<HotkeyAction> hotkeyActionFromRawValue(QStringView rawValue) {
    for (const HotkeyAction action : allHotkeyActions) {
        if (rawValue == hotkeyActionRawValue(action))
            return action;
    }
    return std::nullopt;
}

} // namespace quorvel
