/*
 * Drives the Xvfb mouse device through XTest's device extension. It keeps the set of buttons it
 * pressed, and the destructor releases them before closing the device and the display. Each event
 * ends with XSync, so a call returns once the server has handled it. Wheel steps alone go through
 * the core XTEST pointer instead.
 */
#include "support/XMouse.h"

#include "support/XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

namespace quorvel::test {

XMouse::XMouse() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_device = openInputDevice(m_display, "Xvfb mouse");
}

XMouse::~XMouse() {
    if (!m_display)
        return;
    // Iterates over a copy, because release erases from m_held.
    for (const unsigned button : std::set<unsigned>(m_held))
        release(button);
    if (m_device)
        XCloseDevice(m_display, static_cast<XDevice*>(m_device));
    XCloseDisplay(m_display);
}

void XMouse::moveTo(int x, int y) {
    if (!m_device)
        return;
    int axes[2] = {x, y};
    // False makes the move absolute: x and y are the screen coordinates for axes 0 and 1.
    XTestFakeDeviceMotionEvent(m_display, static_cast<XDevice*>(m_device), False, 0, axes, 2, CurrentTime);
    XSync(m_display, False);
}

void XMouse::moveBy(int dx, int dy) {
    if (!m_device)
        return;
    int axes[2] = {dx, dy};
    // True makes the two axis values deltas from the current position.
    XTestFakeDeviceMotionEvent(m_display, static_cast<XDevice*>(m_device), True, 0, axes, 2, CurrentTime);
    XSync(m_display, False);
}

void XMouse::press(unsigned button) {
    setButton(button, true);
}

void XMouse::release(unsigned button) {
    setButton(button, false);
}

void XMouse::setButton(unsigned button, bool down) {
    if (!m_device)
        return;
    XTestFakeDeviceButtonEvent(m_display, static_cast<XDevice*>(m_device), button, down ? True : False,
                               nullptr, 0, CurrentTime);
    XSync(m_display, False);
    if (down)
        m_held.insert(button);
    else
        m_held.erase(button);
}

void XMouse::scroll(unsigned button) {
    // The Xvfb mouse has three buttons and no wheel: the wheel turns through the core XTEST
    // pointer, as a program that synthesizes input would turn it.
    if (!m_display)
        return;
    // Press and release go out back to back, so a wheel step leaves no button held and never
    // enters m_held.
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

} // namespace quorvel::test
