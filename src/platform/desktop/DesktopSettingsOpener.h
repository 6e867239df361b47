#pragma once

#include "platform/desktop/SettingsOpener.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel {

/// SettingsOpener that starts the settings program of the running desktop (GNOME, KDE, XFCE,
/// MATE, Cinnamon, LXQt), else a stand-alone mixer for the sound page. Programs are looked up on
/// PATH and started detached.
class DesktopSettingsOpener final : public SettingsOpener {
public:
    struct Command {
        QString program;
        QStringList arguments;
    };

    bool open(Page page) override;

    /// The commands tried for `page` on the desktop named by `currentDesktop`
    /// ($XDG_CURRENT_DESKTOP), best first.
    static std::vector<Command> candidates(Page page, const QString& currentDesktop);
};

} // namespace quorvel
