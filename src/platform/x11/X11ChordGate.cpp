#include "platform/x11/X11ChordGate.h"

#include "base/ComponentLog.h"

#include <X11/Xlib.h>

#include <thread>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("keys", "ChordGate: ");
    return instance;
}
} // namespace

X11ChordGate::X11ChordGate(Display* display, Options options)
    : m_display(display)
    , m_options(options) {}

X11ChordGate::Outcome X11ChordGate::check() const {
    if (!m_display)
        return Outcome::clear;
    if (keyboardGrabbedByAnother())
        return Outcome::keyboardGrabbed;
    if (draggingButtonDown())
        return Outcome::buttonDown;
    return Outcome::clear;
}

X11ChordGate::Outcome X11ChordGate::waitUntilClear() const {
    const auto deadline = std::chrono::steady_clock::now() + m_options.bound;
    Outcome outcome = check();
    if (outcome == Outcome::clear)
        return outcome;
    log().info(outcome == Outcome::keyboardGrabbed
                   ? QStringLiteral("another program holds the keyboard; waiting for it to let go")
                   : QStringLiteral("a mouse button is down; waiting for it to come up"));
    while (outcome != Outcome::clear && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(m_options.poll);
        outcome = check();
    }
    if (outcome != Outcome::clear)
        log().warning(outcome == Outcome::keyboardGrabbed
                          ? QStringLiteral("another program still holds the keyboard")
                          : QStringLiteral("a mouse button is still down"));
    return outcome;
}

// X has no request that says whether the keyboard is grabbed: a grab of our own answers it, taken
// and given back at once. It is taken on the focus window, so the focused client sees no focus
// change (the server sends focus events only when the grab window differs from the focus), and
// synchronously for the keyboard, so a key pressed in that instant waits in the server and goes
// where it would have gone once the grab is gone.
bool X11ChordGate::keyboardGrabbedByAnother() const {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    const Window root = DefaultRootWindow(m_display);
    Window grabWindow = focus == None || focus == PointerRoot ? root : focus;
    int status = XGrabKeyboard(m_display, grabWindow, False, GrabModeAsync, GrabModeSync, CurrentTime);
    // The focus window may be unmapped or already gone: the root window answers as well.
    if (status == GrabNotViewable ||
        (status != GrabSuccess && status != AlreadyGrabbed && status != GrabFrozen && grabWindow != root)) {
        grabWindow = root;
        status = XGrabKeyboard(m_display, grabWindow, False, GrabModeAsync, GrabModeSync, CurrentTime);
    }
    if (status == GrabSuccess) {
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        return false;
    }
    return status == AlreadyGrabbed || status == GrabFrozen;
}

bool X11ChordGate::draggingButtonDown() const {
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &rootReturn, &child, &rootX, &rootY, &x, &y,
                  &mask);
    // The wheel's buttons (4, 5) are pressed and let go at once, and the side buttons do not
    // select: neither makes a drag.
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

} // namespace quorvel
