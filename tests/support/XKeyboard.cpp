/*
 * Drives the Xvfb keyboard device through XTest's device extension, so events come from that
 * device rather than the core XTEST keyboard. It keeps one set of keys pressed through each path,
 * and the destructor releases those keys. The constructor opens a display and the device and
 * records the Caps Lock and Num Lock states. The destructor restores those states by tapping the
 * lock keys before closing. Each sending method ends with XSync, so it returns once the server has
 * handled its requests.
 */
#include "support/XKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>

namespace quorvel::test {

// Opens the first listed device whose name matches exactly. The list is freed whether or not one
// matched, and null is returned when none matches or the list is empty.
void* openInputDevice(Display* display, const char* name) {
    void* device = nullptr;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    for (int i = 0; i < count && !device; ++i) {
        if (std::strcmp(devices[i].name, name) == 0)
            device = XOpenDevice(display, devices[i].id);
    }
    if (devices)
        XFreeDeviceList(devices);
    return device;
}

XKeyboard::XKeyboard() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_device = openInputDevice(m_display, "Xvfb keyboard");
    if (m_device) {
        // Lock states are recorded only when the device opened, because the destructor restores
        // them only in that case.
        m_capsWasLocked = isLocked(Lock::capsLock);
        m_numWasLocked = isLocked(Lock::numLock);
    }
}

XKeyboard::~XKeyboard() {
    if (!m_display)
        return;
    // Iterates over copies, because release and xtestRelease erase from the sets being walked.
    for (const unsigned keycode : std::set<unsigned>(m_held))
        release(keycode);
    for (const unsigned keycode : std::set<unsigned>(m_xtestHeld))
        xtestRelease(keycode);
    if (m_device) {
        setLocked(Lock::capsLock, m_capsWasLocked);
        setLocked(Lock::numLock, m_numWasLocked);
        XCloseDevice(m_display, static_cast<XDevice*>(m_device));
    }
    XCloseDisplay(m_display);
}

unsigned XKeyboard::keycode(const char* keysymName) const {
    if (!m_display)
        return 0;
    const KeySym symbol = XStringToKeysym(keysymName);
    // 0 stands for an unknown name or a key the layout lacks, and every sending method ignores
    // keycode 0.
    return symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
}

void XKeyboard::press(unsigned keycode) {
    if (!m_device || keycode == 0)
        return;
    XTestFakeDeviceKeyEvent(m_display, static_cast<XDevice*>(m_device), keycode, True, nullptr, 0,
                            CurrentTime);
    XSync(m_display, False);
    m_held.insert(keycode);
}

void XKeyboard::release(unsigned keycode) {
    if (!m_device || keycode == 0)
        return;
    XTestFakeDeviceKeyEvent(m_display, static_cast<XDevice*>(m_device), keycode, False, nullptr, 0,
                            CurrentTime);
    XSync(m_display, False);
    m_held.erase(keycode);
}

void XKeyboard::type(std::initializer_list<Stroke> strokes) {
    if (!m_device)
        return;
    // XTest's delay holds each request in the server for that long after the one before; sent in
    // one go, nothing this process does meanwhile stretches the gaps.
    for (const Stroke& stroke : strokes) {
        const unsigned code = keycode(stroke.keysymName);
        if (code == 0)
            continue;
        // afterMs goes in as XTest's delay, so the server itself spaces the events. A stroke
        // skipped for an unknown keysym sends nothing, so its delay is lost.
        XTestFakeDeviceKeyEvent(m_display, static_cast<XDevice*>(m_device), code, stroke.press ? True : False,
                                nullptr, 0, stroke.afterMs);
        if (stroke.press)
            m_held.insert(code);
        else
            m_held.erase(code);
    }
    XSync(m_display, False);
}

void XKeyboard::xtestPress(unsigned keycode) {
    if (!m_display || keycode == 0)
        return;
    XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
    XSync(m_display, False);
    m_xtestHeld.insert(keycode);
}

void XKeyboard::xtestRelease(unsigned keycode) {
    if (!m_display || keycode == 0)
        return;
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    XSync(m_display, False);
    m_xtestHeld.erase(keycode);
}

unsigned XKeyboard::lockMask(Lock lock) const {
    if (lock == Lock::capsLock)
        return LockMask;
    // Caps Lock has the fixed core LockMask, while Num Lock's bit is whichever modifier the
    // current keymap binds to XK_Num_Lock.
    return XkbKeysymToModifiers(m_display, XK_Num_Lock);
}

bool XKeyboard::isLocked(Lock lock) const {
    if (!m_display)
        return false;
    XkbStateRec state;
    // When the state query fails, the lock reads as off.
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & lockMask(lock)) != 0;
}

void XKeyboard::setLocked(Lock lock, bool locked) {
    const unsigned key = keycode(lock == Lock::capsLock ? "Caps_Lock" : "Num_Lock");
    // Each round taps the key once and stops as soon as the state matches, so a lock already in
    // the wanted state gets no tap; at most two taps are tried.
    for (int attempt = 0; attempt < 2 && isLocked(lock) != locked; ++attempt) {
        press(key);
        release(key);
    }
}

} // namespace quorvel::test
