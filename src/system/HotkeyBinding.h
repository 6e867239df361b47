#pragma once

#include "system/HotkeyAction.h"
#include "system/HotkeyConfiguration.h"

#include <QList>

namespace quorvel {

/// An action with the shortcuts that trigger it (any one of them does) and an enabled flag; a
/// disabled binding triggers nothing. Equal when action, shortcut list (in order) and flag are.
struct HotkeyBinding {
    HotkeyAction action = HotkeyAction::pushToTalk;
    QList<HotkeyConfiguration> configs;
    bool isEnabled = true;

    bool operator==(const HotkeyBinding&) const = default;
};

} // namespace quorvel
