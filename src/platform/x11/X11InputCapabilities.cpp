/*
 * Checks whether this session can type keys into other windows and whether it can watch global key
 * events. Each check gives a flag with a reason for the user when the answer is no. Each one first
 * turns away a Wayland session, then opens its own display connection and checks for the extension
 * it needs. The methods share no state, so they can be called in any order.
 */
#include "platform/x11/X11InputCapabilities.h"

#include "platform/x11/X11Support.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace quorvel {

namespace {
bool isWayland() {
    // The value is lowercased first, so "Wayland" also matches. An unset variable or any other
    // session type goes on to the X11 checks.
    return qgetenv("XDG_SESSION_TYPE").toLower() == "wayland";
}
} // namespace

InputCapabilities::Capability X11InputCapabilities::keySynthesis() {
    if (isWayland())
        return {false,
                QStringLiteral("Typing into other applications needs an X11 session: this Wayland session "
                               "does not let applications type keys into other windows.")};
    x11::DisplayPtr display = x11::openDisplay();
    if (!display)
        return {false, x11::unavailableReason()};
    int event = 0, error = 0, major = 0, minor = 0;
    // Only whether XTest is present counts here; the version it reports is not checked.
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return {false,
                QStringLiteral("The X server does not offer the XTest extension, which types the keys.")};
    return {true, {}};
}

InputCapabilities::Capability X11InputCapabilities::globalKeyEvents() {
    if (isWayland())
        return {false,
                QStringLiteral("Global shortcuts need an X11 session: this Wayland session does not let "
                               "applications watch the keyboard.")};
    x11::DisplayPtr display = x11::openDisplay();
    if (!display)
        return {false, x11::unavailableReason()};
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error))
        return {false,
                QStringLiteral("The X server does not offer the XInput extension, which global shortcuts "
                               "need.")};
    // These values are the version asked for, and XIQueryVersion writes the server's version back
    // into them. For example, a server offering 2.0 leaves major 2 and minor 0: that fails the
    // check, and the message reads "offers 2.0".
    int major = 2, minor = 1;
    if (XIQueryVersion(display.get(), &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return {false, QStringLiteral("Global shortcuts need XInput 2.1 or later; the X server offers %1.%2.")
                           .arg(major)
                           .arg(minor)};
    return {true, {}};
}

} // namespace quorvel
