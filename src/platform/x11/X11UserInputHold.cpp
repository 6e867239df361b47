#include "platform/x11/X11UserInputHold.h"

#include "base/ComponentLog.h"
#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11InputDeviceState.h"
#include "platform/x11/X11KeyHolders.h"
#include "platform/x11/X11Support.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("inputhold", "UserInputHold: ");
    return instance;
}

} // namespace

struct X11UserInputHold::Private {
    enum class Command { none, hold, check, release, quit };

    std::mutex mutex;
    std::condition_variable toThread;
    std::condition_variable toCaller;
    Command command = Command::none;
    bool answer = false;
    std::thread thread;
    std::shared_ptr<X11KeyHolders> holders;

    // The hold's thread only, but for `held` and `deadline`, which it changes with `mutex` held.
    x11::DisplayPtr display;
    int xiOpcode = 0;
    bool held = false;
    std::chrono::steady_clock::time_point deadline;
    std::vector<int> grabbed;
    struct HeldEvent {
        int type;
        int detail;
        bool repeat = false; ///< an auto-repeat of a key held down
        // Where the user's pointer is at a button or motion event, on the root window.
        int x = 0;
        int y = 0;
    };
    std::vector<HeldEvent> events;

    bool call(Command what) {
        std::unique_lock lock(mutex);
        command = what;
        toThread.notify_all();
        toCaller.wait(lock, [this] { return command == Command::none; });
        return answer;
    }

    void run() {
        display = x11::openDisplay();
        int event = 0, error = 0, major = 2, minor = 0;
        if (display && (!XQueryExtension(display.get(), "XInputExtension", &xiOpcode, &event, &error) ||
                        XIQueryVersion(display.get(), &major, &minor) != Success))
            display.reset();
        std::unique_lock lock(mutex);
        for (;;) {
            if (held) {
                if (!toThread.wait_until(lock, deadline, [this] { return command != Command::none; })) {
                    log().warning(QStringLiteral("held the user's input too long; handing it on"));
                    ungrabAndReplay();
                    continue;
                }
            } else {
                toThread.wait(lock, [this] { return command != Command::none; });
            }
            const Command what = command;
            switch (what) {
            case Command::hold:
                answer = !held && grab();
                break;
            case Command::check:
                answer = held;
                break;
            case Command::release:
            case Command::quit:
                if (held)
                    ungrabAndReplay();
                answer = true;
                break;
            case Command::none:
                break;
            }
            command = Command::none;
            toCaller.notify_all();
            if (what == Command::quit)
                break;
        }
        display.reset();
    }

    // Whether a key or a mouse button is down: its release, come during a hold, would be replayed
    // after the device already counts it as up, and the application would keep it pressed.
    bool anythingDown() const {
        Display* dpy = display.get();
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        if (std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; }))
            return true;
        return X11InputDeviceState::pressedButtons(dpy).any();
    }

    bool grab() {
        if (!display || anythingDown())
            return false;
        Display* dpy = display.get();
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XISetMask(bits, XI_Motion);
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const XIDeviceInfo& device = devices[i];
            if ((device.use != XISlaveKeyboard && device.use != XISlavePointer) || !device.enabled ||
                x11::isXTestDevice(dpy, device.deviceid, device.name))
                continue;
            XIEventMask mask{device.deviceid, sizeof bits, bits};
            // Asynchronous: the events come to us at once, and are typed again at the release.
            // (A synchronous grab would queue them in the server, but they would be replayed on
            // the device while it is still detached from its master, and no window would get them.)
            const Status status = XIGrabDevice(dpy, device.deviceid, DefaultRootWindow(dpy), CurrentTime,
                                               None, XIGrabModeAsync, XIGrabModeAsync, False, &mask);
            if (status == GrabSuccess)
                grabbed.push_back(device.deviceid);
            else
                ok = false;
        }
        if (devices)
            XIFreeDeviceInfo(devices);
        if (!ok || grabbed.empty()) {
            for (const int device : grabbed)
                XIUngrabDevice(dpy, device, CurrentTime);
            grabbed.clear();
            XSync(dpy, False);
            if (!ok)
                log().info(QStringLiteral("another program holds an input device; not holding"));
            return false;
        }
        XSync(dpy, False);
        events.clear();
        held = true;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maximumHoldMs);
        return true;
    }

    void readEvents() {
        Display* dpy = display.get();
        if (!dpy)
            return;
        XSync(dpy, False);
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != xiOpcode || !XGetEventData(dpy, cookie))
                continue;
            const auto* device = static_cast<const XIDeviceEvent*>(cookie->data);
            switch (cookie->evtype) {
            case XI_KeyPress:
            case XI_KeyRelease:
                events.push_back({cookie->evtype, device->detail, (device->flags & XIKeyRepeat) != 0});
                break;
            case XI_ButtonPress:
            case XI_ButtonRelease:
            case XI_Motion: {
                // A grabbed pointer floats: its events go on from where the on-screen pointer
                // stood, which stands still, and say where the user's pointer is now.
                const HeldEvent held{cookie->evtype, device->detail, false, int(std::lround(device->root_x)),
                                     int(std::lround(device->root_y))};
                // Only where the pointer went matters between two other events.
                if (held.type == XI_Motion && !events.empty() && events.back().type == XI_Motion)
                    events.back() = held;
                else
                    events.push_back(held);
                break;
            }
            default:
                break;
            }
            XFreeEventData(dpy, cookie);
        }
    }

    // Types what the grab kept again through the XTest keyboard and pointer (the master's own
    // XTest devices, which no hold grabs), in order; false when there was nothing. `leftDown`
    // (when given) gets the keys it pressed and did not let go of, not yet written down as held
    // for their fingers.
    bool replayHeld(std::vector<unsigned>* leftDown = nullptr) {
        Display* dpy = display.get();
        if (events.empty())
            return false;
        for (const HeldEvent& e : events) {
            const Bool press = e.type == XI_KeyPress || e.type == XI_ButtonPress;
            // Not written down in the ledger: the key listener takes them for the user's own. A
            // key's auto-repeat goes on as it would have without the hold.
            if (e.type == XI_KeyPress || e.type == XI_KeyRelease) {
                const auto key = static_cast<unsigned>(e.detail);
                holders->sendForUser(dpy, key, press, e.repeat, !leftDown);
                if (leftDown) {
                    std::erase(*leftDown, key);
                    if (press)
                        leftDown->push_back(key);
                }
                continue;
            }
            // The pointer goes where the user moved it before its button acts there: a click
            // made on another window during the hold lands on that window.
            XTestFakeMotionEvent(dpy, -1, e.x, e.y, CurrentTime);
            if (e.type != XI_Motion)
                XTestFakeButtonEvent(dpy, static_cast<unsigned>(e.detail), press, CurrentTime);
        }
        events.clear();
        return true;
    }

    void ungrabAndReplay() {
        Display* dpy = display.get();
        // An XTest press of a key the XTest keyboard still holds from an earlier finger would be
        // dropped as an auto-repeat.
        holders->releaseLeftovers(dpy);
        // Typed again while the physical devices are still grabbed: whatever the user presses or
        // lets go meanwhile lands in the grab, after what is typed, so nothing overtakes the held
        // keys. A key still down at the end is down on the master too, so its release reaches the
        // applications and the listener whenever the finger lets go, even at the very moment of
        // the ungrab. (Typed on the physical device after the ungrab, as it once was, a press
        // that device already counted as down was dropped as an auto-repeat: a modifier was lost.)
        do
            readEvents();
        while (replayHeld());
        for (const int device : grabbed)
            XIUngrabDevice(dpy, device, CurrentTime);
        grabbed.clear();
        held = false;
        // What reached the grab between the last read and the ungrab (readEvents syncs first).
        // The keyboards are back with their master now, so a finger may let go of a key before
        // its press typed again here reaches the server: its keys are written down only once
        // they are there, and let go of if their finger already did.
        readEvents();
        std::vector<unsigned> leftDown;
        replayHeld(&leftDown);
        holders->writeDownForFingers(dpy, leftDown);
    }
};

X11UserInputHold::X11UserInputHold(std::shared_ptr<SynthesizedKeyLedger> ledger)
    : X11UserInputHold(std::make_shared<X11KeyHolders>(std::move(ledger))) {}

X11UserInputHold::X11UserInputHold(std::shared_ptr<X11KeyHolders> holders)
    : d(std::make_unique<Private>()) {
    d->holders = holders ? std::move(holders) : std::make_shared<X11KeyHolders>();
    d->thread = std::thread([this] { d->run(); });
}

X11UserInputHold::~X11UserInputHold() {
    d->call(Private::Command::quit);
    d->thread.join();
}

bool X11UserInputHold::hold() {
    return d->call(Private::Command::hold);
}

bool X11UserInputHold::isHeld() {
    return d->call(Private::Command::check);
}

std::chrono::milliseconds X11UserInputHold::timeLeft() {
    // Read under the lock, without a round trip: the hold's thread changes both only with it held.
    std::lock_guard lock(d->mutex);
    if (!d->held)
        return std::chrono::milliseconds(0);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(d->deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void X11UserInputHold::release() {
    d->call(Private::Command::release);
}

} // namespace quorvel
