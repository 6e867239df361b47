/*
 * Runs setxkbmap to change the test display's keyboard map for an object's lifetime, restores a
 * plain US map in the destructor, and switches the active group through the X server directly.
 */
#include "support/KeyboardLayout.h"

#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quorvel::test {

namespace {
bool runSetxkbmap(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    // True only when setxkbmap exits normally with code 0 within ten seconds; a missing program or
    // a hang gives false.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
} // namespace

KeyboardLayout::KeyboardLayout(const QStringList& setxkbmapArguments)
    : m_set(runSetxkbmap(setxkbmapArguments)) {}

KeyboardLayout::~KeyboardLayout() {
    // "-option" with nothing clears the options the test added.
    runSetxkbmap({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString()});
}

void KeyboardLayout::lockGroup(unsigned group) {
    // A null name uses the DISPLAY environment; with no display the call does nothing.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XkbLockGroup(display, XkbUseCoreKbd, group);
    // Flushes the lock request to the server before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace quorvel::test
