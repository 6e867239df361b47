#include "ui/shell/KeyPillModel.h"

#include "system/ShortcutNames.h"

namespace quorvel {

QStringList KeyPillModel::texts(const HotkeyConfiguration& config) {
    // Each modifier bit alone names its own cap in the shared helper's words and order.
    QStringList caps;
    for (const std::uint64_t flag : {HotkeyConfiguration::controlFlag, HotkeyConfiguration::optionFlag,
                                     HotkeyConfiguration::shiftFlag, HotkeyConfiguration::commandFlag}) {
        if (config.modifiers & flag)
            caps << ShortcutNames::forPeople(HotkeyConfiguration::modifierOnlyKeyCode, flag);
    }
    if (config.keyCode >= 0)
        caps << ShortcutNames::keyName(config.keyCode);
    return caps;
}

} // namespace quorvel
