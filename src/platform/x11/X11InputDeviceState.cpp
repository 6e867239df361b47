/*
 * Reads which keys and buttons are held down on the master devices, on the physical slave devices
 * and on the XTest slave devices. It also lets go of XTest presses that the master no longer
 * holds. read() takes the master keys from XQueryKeymap and the master buttons from
 * pressedButtons(). It reads each slave with an XInput 1 device-state query through
 * addSlaveState(). releaseLeftoverXTestPresses() reads only the XTest slaves, takes away what the
 * master holds, and writes each key release in the ledger before faking it.
 */
#include "platform/x11/X11InputDeviceState.h"

#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11Support.h"

#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace quorvel {

namespace {

// Adds what one slave device holds to `keys` and `buttons` (XInput 1 device state: the keys as a
// bit per keycode, the buttons as a bit per button number).
void addSlaveState(Display* display, int deviceId, std::bitset<256>& keys, std::bitset<32>& buttons) {
    XDevice* device = XOpenDevice(display, static_cast<XID>(deviceId));
    // A device that cannot be opened adds nothing to the sets.
    if (!device)
        return;
    if (XDeviceState* state = XQueryDeviceState(display, device)) {
        auto* entry = state->data;
        for (int i = 0; i < state->num_classes; ++i) {
            if (entry->c_class == KeyClass) {
                const auto* key = reinterpret_cast<const XKeyState*>(entry);
                for (int code = 0; code < key->num_keys && code < 256; ++code) {
                    // There is one bit per keycode, eight to a byte: keycode 10 is bit 2 of byte
                    // 1.
                    if (key->keys[code / 8] & (1 << (code % 8)))
                        keys.set(static_cast<std::size_t>(code));
                }
            } else if (entry->c_class == ButtonClass) {
                const auto* button = reinterpret_cast<const XButtonState*>(entry);
                // Button numbers start at 1, so bit 0 stays clear. Numbers 32 and above do not fit
                // the 32-bit set and are dropped.
                for (int number = 1; number <= button->num_buttons && number < 32; ++number) {
                    if (button->buttons[number / 8] & (1 << (number % 8)))
                        buttons.set(static_cast<std::size_t>(number));
                }
            }
            // The class entries differ in size, so the next one starts `length` bytes after this
            // one.
            entry = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(entry) + entry->length);
        }
        XFreeDeviceState(state);
    }
    XCloseDevice(display, device);
}

} // namespace

std::bitset<32> X11InputDeviceState::pressedButtons(Display* display) {
    std::bitset<32> pressed;
    int pointer = 0;
    XIGetClientPointer(display, None, &pointer);
    Window root = None, child = None;
    double rootX = 0, rootY = 0, x = 0, y = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    // If this client has no client pointer, the id stays 0 and the empty set is returned.
    if (pointer == 0 || !XIQueryPointer(display, pointer, DefaultRootWindow(display), &root, &child, &rootX,
                                        &rootY, &x, &y, &buttons, &modifiers, &group))
        return pressed;
    // mask_len is counted in bytes. A mask_len of 2 covers buttons 1 to 15.
    for (int number = 1; number < 32 && number < buttons.mask_len * 8; ++number) {
        if (XIMaskIsSet(buttons.mask, number))
            pressed.set(static_cast<std::size_t>(number));
    }
    // XIQueryPointer allocates the mask, and it is freed only on this path, after a successful
    // query.
    XFree(buttons.mask);
    return pressed;
}

X11InputDeviceState X11InputDeviceState::read(Display* display, bool physical) {
    X11InputDeviceState state;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            state.masterKeys.set(static_cast<std::size_t>(code));
    }
    state.masterButtons = pressedButtons(display);

    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        // A floating slave is a device under a grab (a hold of the user's input): its keys are
        // still the fingers'.
        if ((device.use != XISlaveKeyboard && device.use != XISlavePointer &&
             device.use != XIFloatingSlave) ||
            !device.enabled)
            continue;
        // Without `physical`, only devices whose name contains "XTEST" are read, so the physical
        // sets stay empty. With `physical`, x11::isXTestDevice() decides which set a slave fills.
        if (!physical) {
            if (std::strstr(device.name, "XTEST"))
                addSlaveState(display, device.deviceid, state.xtestKeys, state.xtestButtons);
        } else if (x11::isXTestDevice(display, device.deviceid, device.name)) {
            addSlaveState(display, device.deviceid, state.xtestKeys, state.xtestButtons);
        } else {
            addSlaveState(display, device.deviceid, state.physicalKeys, state.physicalButtons);
        }
    }
    // The list can be null, for example when no devices are returned.
    if (devices)
        XIFreeDeviceInfo(devices);
    return state;
}

std::bitset<256> X11InputDeviceState::releaseLeftoverXTestPresses(Display* display,
                                                                  SynthesizedKeyLedger& ledger) {
    const X11InputDeviceState state = read(display, false);
    // A key counts as left over only when XTest holds it and the master does not. If keycode 50 is
    // down on XTest but up on the master, it is released; if a finger still holds it on the
    // master, it is kept.
    const std::bitset<256> leftoverKeys = state.xtestKeys & ~state.masterKeys;
    const std::bitset<32> leftoverButtons = state.xtestButtons & ~state.masterButtons;
    // When nothing is left over, nothing is sent and the call returns without a round trip.
    if (leftoverKeys.none() && leftoverButtons.none())
        return leftoverKeys;
    for (unsigned code = 0; code < 256; ++code) {
        if (!leftoverKeys.test(code))
            continue;
        // The ledger entry is written before the fake release, so the key listener already expects
        // that release when it arrives.
        ledger.expect(code, false);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    for (unsigned number = 1; number < 32; ++number) {
        if (leftoverButtons.test(number))
            XTestFakeButtonEvent(display, number, False, CurrentTime);
    }
    // The sync makes sure the releases have reached the server before the caller reads the state
    // again.
    XSync(display, False);
    return leftoverKeys;
}

} // namespace quorvel
