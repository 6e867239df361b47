#include "platform/x11/X11KeyHolders.h"

#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11InputDeviceState.h"
#include "platform/x11/X11Support.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace quorvel {

// The keys typed for the user, and the thread that lets go of their XTest copies when the
// fingers let go.
struct X11KeyHolders::Watcher {
    mutable std::mutex mutex;
    std::bitset<256> forUser;
    // Our own XTest releases not yet seen coming back: the watcher must not take one for another
    // program letting go of a copy pressed again since. An entry lapses as the ledger's do.
    std::deque<std::pair<unsigned, std::chrono::steady_clock::time_point>> ownReleases;
    std::condition_variable ready;
    bool listening = false;

    // Under `mutex`.
    void expectRelease(unsigned keycode) {
        const auto now = std::chrono::steady_clock::now();
        while (!ownReleases.empty() && ownReleases.front().second < now - SynthesizedKeyLedger::lapse)
            ownReleases.pop_front();
        ownReleases.emplace_back(keycode, now);
    }
    bool takeOwnRelease(unsigned keycode) {
        const auto found = std::find_if(ownReleases.begin(), ownReleases.end(),
                                        [keycode](const auto& entry) { return entry.first == keycode; });
        if (found == ownReleases.end())
            return false;
        ownReleases.erase(found);
        return true;
    }
    std::shared_ptr<SynthesizedKeyLedger> ledger;
    std::thread thread;
    int wake[2] = {-1, -1};

    ~Watcher() {
        if (thread.joinable()) {
            const char quit = 'q';
            (void)!write(wake[1], &quit, 1);
            thread.join();
        }
        for (const int fd : wake) {
            if (fd >= 0)
                close(fd);
        }
    }

    // Starts the thread and waits (bounded) until it listens, so no release of ours goes unseen.
    void start() {
        if (pipe(wake) != 0)
            return;
        thread = std::thread([this] { run(); });
        std::unique_lock lock(mutex);
        ready.wait_for(lock, std::chrono::seconds(2), [this] { return listening; });
    }

    void signalReady() {
        {
            const std::lock_guard lock(mutex);
            listening = true;
        }
        ready.notify_all();
    }

    void run() {
        const x11::DisplayPtr display = x11::openDisplay();
        Display* dpy = display.get();
        int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
        if (!dpy || !XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(dpy, &major, &minor) != Success) {
            signalReady(); // nothing to watch: no X server, or no XInput 2
            return;
        }
        // The masters' raw events: a grabbed (floating) keyboard's keys go to its grab, and reach
        // the master only as the hold types them again.
        unsigned char rawBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(rawBits, XI_RawKeyRelease);
        unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(hierarchyBits, XI_HierarchyChanged);
        XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawBits, rawBits},
                                {XIAllDevices, sizeof hierarchyBits, hierarchyBits}};
        XISelectEvents(dpy, DefaultRootWindow(dpy), masks, 2);
        XSync(dpy, False);
        signalReady();
        std::map<int, bool> xtestSources;
        for (;;) {
            while (XPending(dpy) > 0) {
                XEvent e;
                XNextEvent(dpy, &e);
                XGenericEventCookie* cookie = &e.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != opcode ||
                    !XGetEventData(dpy, cookie))
                    continue;
                if (cookie->evtype == XI_HierarchyChanged) {
                    xtestSources.clear();
                } else if (cookie->evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    auto known = xtestSources.find(raw->sourceid);
                    if (known == xtestSources.end()) {
                        int count = 0;
                        XIDeviceInfo* info = XIQueryDevice(dpy, raw->sourceid, &count);
                        const bool xtest =
                            info && count == 1 && x11::isXTestDevice(dpy, raw->sourceid, info->name);
                        if (info)
                            XIFreeDeviceInfo(info);
                        known = xtestSources.emplace(raw->sourceid, xtest).first;
                    }
                    onRelease(dpy, static_cast<unsigned>(raw->detail), known->second);
                }
                XFreeEventData(dpy, cookie);
            }
            pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
        }
    }

    void onRelease(Display* dpy, unsigned keycode, bool fromXTest) {
        if (keycode >= 256)
            return;
        {
            const std::lock_guard lock(mutex);
            if (fromXTest && takeOwnRelease(keycode))
                return;
            if (!forUser.test(keycode))
                return;
            // Another program let go of the XTest copy itself.
            if (fromXTest) {
                forUser.reset(keycode);
                return;
            }
        }
        // A finger let go: the copy goes once no other keyboard holds the key.
        if (X11InputDeviceState::read(dpy).physicalKeys.test(keycode))
            return;
        {
            const std::lock_guard lock(mutex);
            if (!forUser.test(keycode))
                return;
            forUser.reset(keycode);
            expectRelease(keycode);
        }
        ledger->expect(keycode, false);
        XTestFakeKeyEvent(dpy, keycode, False, CurrentTime);
        XFlush(dpy);
    }
};

X11KeyHolders::X11KeyHolders(std::shared_ptr<SynthesizedKeyLedger> ledger)
    : m_ledger(ledger ? std::move(ledger) : std::make_shared<SynthesizedKeyLedger>())
    , m_watcher(std::make_unique<Watcher>()) {
    m_watcher->ledger = m_ledger;
    m_watcher->start();
}

X11KeyHolders::~X11KeyHolders() = default;

void X11KeyHolders::markForUser(unsigned keycode, bool held) {
    if (keycode >= 256)
        return;
    const std::lock_guard lock(m_watcher->mutex);
    m_watcher->forUser.set(keycode, held);
}

std::bitset<256> X11KeyHolders::heldForUser() const {
    const std::lock_guard lock(m_watcher->mutex);
    return m_watcher->forUser;
}

void X11KeyHolders::expectOwnRelease(unsigned keycode) {
    const std::lock_guard lock(m_watcher->mutex);
    m_watcher->expectRelease(keycode);
}

void X11KeyHolders::sendOwn(Display* display, unsigned keycode, bool press, bool forUser) {
    if (!press)
        expectOwnRelease(keycode);
    if (!press || forUser)
        markForUser(keycode, press);
    m_ledger->expect(keycode, press);
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
}

void X11KeyHolders::sendForUser(Display* display, unsigned keycode, bool press, bool repeat) {
    if (press && repeat && heldForUser().test(keycode)) {
        expectOwnRelease(keycode);
        m_ledger->expect(keycode, false);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    if (!press)
        expectOwnRelease(keycode);
    markForUser(keycode, press);
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
}

void X11KeyHolders::releaseLeftovers(Display* display) {
    const X11InputDeviceState state = X11InputDeviceState::read(display, false);
    const std::bitset<256> leftover = state.xtestKeys & ~state.masterKeys;
    for (unsigned key = 0; key < 256; ++key) {
        if (leftover.test(key))
            sendOwn(display, key, false);
    }
    // The buttons (the keys are up by now).
    X11InputDeviceState::releaseLeftoverXTestPresses(display, *m_ledger);
}

X11KeyHolders::Snapshot X11KeyHolders::letGoOfModifiers(Display* display, unsigned maskingKey) {
    releaseLeftovers(display);
    Snapshot before;
    XkbStateRec xkb{};
    XkbGetState(display, XkbUseCoreKbd, &xkb);
    before.lockedGroup = xkb.locked_group;
    before.latchedGroup = xkb.latched_group;
    before.lockedModifiers = xkb.locked_mods;
    before.latchedModifiers = xkb.latched_mods;
    before.baseModifiers = xkb.base_mods;

    const X11InputDeviceState state = X11InputDeviceState::read(display);
    const std::bitset<256> forUser = heldForUser();
    std::vector<unsigned> down;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const unsigned key = map->modifiermap[modifier * map->max_keypermod + i];
                if (key != 0 && state.masterKeys.test(key) &&
                    std::find(down.begin(), down.end(), key) == down.end())
                    down.push_back(key);
            }
        }
        XFreeModifiermap(map);
    }
    if (down.empty())
        return before;
    before.lettingGo = true;
    if (maskingKey != 0) {
        sendOwn(display, maskingKey, true);
        sendOwn(display, maskingKey, false);
    }
    for (const unsigned key : down) {
        if (state.physicalKeys.test(key))
            before.fingerModifiers.push_back(key);
        else if (state.xtestKeys.test(key) && !forUser.test(key))
            before.otherModifiers.push_back(key);
        sendOwn(display, key, false);
    }
    // Letting go of Alt+Shift or Ctrl+Shift may have switched the layout: our keys are typed in
    // the user's.
    restoreXkbState(display, before);
    return before;
}

void X11KeyHolders::restore(Display* display, const Snapshot& before, unsigned maskingKey) {
    if (!before.lettingGo)
        return;
    XSync(display, False);
    X11InputDeviceState state = X11InputDeviceState::read(display);
    std::vector<unsigned> pressed;
    for (const unsigned key : before.fingerModifiers) {
        if (state.physicalKeys.test(key)) {
            sendOwn(display, key, true, true);
            pressed.push_back(key);
        }
    }
    // Another program's modifier goes back on the XTest keyboard as its own: its release lets go.
    for (const unsigned key : before.otherModifiers)
        sendOwn(display, key, true);
    XSync(display, False);
    // Pressed again in another order than the fingers', a modifier may act otherwise: with
    // Alt+Shift toggling the layout, the key pressed second toggles and gives no modifier. The
    // other order gives what the fingers had.
    if (pressed.size() >= 2) {
        XkbStateRec now{};
        XkbGetState(display, XkbUseCoreKbd, &now);
        if (now.base_mods != before.baseModifiers) {
            for (auto key = pressed.rbegin(); key != pressed.rend(); ++key)
                sendOwn(display, *key, false);
            for (auto key = pressed.rbegin(); key != pressed.rend(); ++key)
                sendOwn(display, *key, true, true);
        }
    }
    if (maskingKey != 0 && !(pressed.empty() && before.otherModifiers.empty())) {
        sendOwn(display, maskingKey, true);
        sendOwn(display, maskingKey, false);
    }
    XSync(display, False);
    // A finger that let go between the look and the press: its release came before ours, and the
    // master would keep the key down.
    if (!pressed.empty()) {
        state = X11InputDeviceState::read(display);
        for (const unsigned key : pressed) {
            if (!state.physicalKeys.test(key) && heldForUser().test(key))
                sendOwn(display, key, false);
        }
    }
    restoreXkbState(display, before);
}

void X11KeyHolders::restoreXkbState(Display* display, const Snapshot& before) {
    XkbStateRec now{};
    XkbGetState(display, XkbUseCoreKbd, &now);
    if (now.locked_group != before.lockedGroup)
        XkbLockGroup(display, XkbUseCoreKbd, before.lockedGroup);
    if (now.latched_group != before.latchedGroup)
        XkbLatchGroup(display, XkbUseCoreKbd, static_cast<unsigned>(before.latchedGroup));
    if (now.locked_mods != before.lockedModifiers)
        XkbLockModifiers(display, XkbUseCoreKbd, 0xff, before.lockedModifiers);
    if (now.latched_mods != before.latchedModifiers)
        XkbLatchModifiers(display, XkbUseCoreKbd, 0xff, before.latchedModifiers);
    XSync(display, False);
}

} // namespace quorvel
