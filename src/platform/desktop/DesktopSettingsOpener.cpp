/*
 * Launches a settings program for the keyboard or sound page. candidates() builds an ordered list:
 * the running desktop's own commands first, then GNOME's and KDE's for every desktop, then mixers
 * for the sound page. open() tries each command in turn and stops at the first one that is found
 * on PATH and starts.
 */
#include "platform/desktop/DesktopSettingsOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace quorvel {

std::vector<DesktopSettingsOpener::Command> DesktopSettingsOpener::candidates(Page page,
                                                                              const QString& currentDesktop) {
    const bool sound = page == Page::sound;
    std::vector<Command> gnome{{QStringLiteral("gnome-control-center"),
                                {sound ? QStringLiteral("sound") : QStringLiteral("keyboard")}}};
    std::vector<Command> kde{{QStringLiteral("systemsettings"),
                              {sound ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_keyboard")}},
                             {QStringLiteral("systemsettings5"),
                              {sound ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_keyboard")}}};
    std::vector<Command> xfce{
        {sound ? QStringLiteral("pavucontrol") : QStringLiteral("xfce4-keyboard-settings"), {}}};
    std::vector<Command> mate{
        {sound ? QStringLiteral("mate-volume-control") : QStringLiteral("mate-keyboard-properties"), {}}};
    std::vector<Command> cinnamon{{QStringLiteral("cinnamon-settings"),
                                   {sound ? QStringLiteral("sound") : QStringLiteral("keyboard")}}};
    std::vector<Command> lxqt{
        {sound ? QStringLiteral("pavucontrol-qt") : QStringLiteral("lxqt-config-input"), {}}};

    // Matching ignores case and works by substring, because $XDG_CURRENT_DESKTOP may be a
    // colon-separated list. Only the first desktop that matches in this order gets its commands
    // added.
    const QString desktop = currentDesktop.toUpper();
    std::vector<Command> out;
    auto add = [&out](const std::vector<Command>& more) { out.insert(out.end(), more.begin(), more.end()); };
    if (desktop.contains(QLatin1String("KDE")))
        add(kde);
    else if (desktop.contains(QLatin1String("XFCE")))
        add(xfce);
    else if (desktop.contains(QLatin1String("MATE")))
        add(mate);
    else if (desktop.contains(QLatin1String("CINNAMON")) || desktop.contains(QLatin1String("X-CINNAMON")))
        add(cinnamon);
    else if (desktop.contains(QLatin1String("LXQT")))
        add(lxqt);
    // These follow for every desktop. For example, on XFCE the sound list is pavucontrol,
    // gnome-control-center sound, systemsettings, systemsettings5, pavucontrol --tab=4, then
    // pavucontrol-qt.
    add(gnome);
    add(kde);
    if (sound) {
        add({{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}}});
        add({{QStringLiteral("pavucontrol-qt"), {}}});
    }
    return out;
}

bool DesktopSettingsOpener::open(Page page) {
    for (const Command& command : candidates(page, qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString program = QStandardPaths::findExecutable(command.program);
        // A program missing from PATH or failing to start moves on to the next candidate. The
        // result is false only when all of them fail.
        if (!program.isEmpty() && QProcess::startDetached(program, command.arguments))
            return true;
    }
    return false;
}

} // namespace quorvel
