#pragma once

#include "system/HotkeyConfiguration.h"

#include <QStringList>

namespace quorvel {

/// The texts of a shortcut's key caps: one cap per modifier held, in the order "Ctrl", "Alt",
/// "Shift", "Super", then one for the key in its Linux name ("Space", "Esc", "F5"); a shortcut of
/// modifiers alone has no key cap. The stored display name is never shown. Plain functions.
class KeyPillModel {
public:
    static QStringList texts(const HotkeyConfiguration& config);
};

} // namespace quorvel
