#include "platform/x11/X11KeyHolders.h"

#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/WakePipe.h"
#include "platform/x11/X11InputDeviceState.h"
#include "platform/x11/X11Support.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quorvel {

namespace {

// The parts of the XKB state the program's keys may change and put back that changed, and what the
// last change of each part left it at.
struct XkbChanges {
    unsigned lockedModifiers = 0; ///< bits
    unsigned latchedModifiers = 0;
    bool lockedGroup = false;
    bool latchedGroup = false;
    unsigned lockedModifierValues = 0; ///< for the bits above
    unsigned latchedModifierValues = 0;
    unsigned lockedGroupValue = 0;
    int latchedGroupValue = 0;

    bool any() const { return lockedModifiers != 0 || latchedModifiers != 0 || lockedGroup || latchedGroup; }

    // Takes in changes made after these: what they left stands for the parts they changed.
    void add(const XkbChanges& later) {
        lockedModifierValues = (lockedModifierValues & ~later.lockedModifiers) |
                               (later.lockedModifierValues & later.lockedModifiers);
        latchedModifierValues = (latchedModifierValues & ~later.latchedModifiers) |
                                (later.latchedModifierValues & later.latchedModifiers);
        if (later.lockedGroup)
            lockedGroupValue = later.lockedGroupValue;
        if (later.latchedGroup)
            latchedGroupValue = later.latchedGroupValue;
        lockedModifiers |= later.lockedModifiers;
        latchedModifiers |= later.latchedModifiers;
        lockedGroup = lockedGroup || later.lockedGroup;
        latchedGroup = latchedGroup || later.latchedGroup;
    }
};

XkbStateRec xkbState(Display* display) {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state;
}

bool stickyKeysOn(Display* display) {
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return false;
    const bool on = XkbGetControls(display, XkbControlsEnabledMask, keyboard) == Success && keyboard->ctrls &&
                    (keyboard->ctrls->enabled_ctrls & XkbStickyKeysMask) != 0;
    XkbFreeKeyboard(keyboard, 0, True);
    return on;
}

// Sets the latched and locked modifiers and the group as `before` had them, but for the parts
// `users` changed, which go as the user's changes left them. Only what differs from the look is
// sent; a change the user makes between the look and the request is overwritten, so the caller
// asks the watcher after and puts back again.
void putBackXkbState(Display* display, const X11KeyHolders::Snapshot& before, const XkbChanges& users) {
    const XkbStateRec now = xkbState(display);
    const auto target = [](unsigned wanted, unsigned changed, unsigned left) {
        return (left & changed) | (wanted & ~changed);
    };
    const unsigned lockedGroup = users.lockedGroup ? users.lockedGroupValue : before.lockedGroup;
    if (now.locked_group != lockedGroup)
        XkbLockGroup(display, XkbUseCoreKbd, lockedGroup);
    const int latchedGroup = users.latchedGroup ? users.latchedGroupValue : before.latchedGroup;
    if (now.latched_group != latchedGroup)
        XkbLatchGroup(display, XkbUseCoreKbd, static_cast<unsigned>(latchedGroup));
    const unsigned locked = target(before.lockedModifiers, users.lockedModifiers, users.lockedModifierValues);
    if (now.locked_mods != locked)
        XkbLockModifiers(display, XkbUseCoreKbd, now.locked_mods ^ locked, locked);
    const unsigned latched =
        target(before.latchedModifiers, users.latchedModifiers, users.latchedModifierValues);
    if (now.latched_mods != latched)
        XkbLatchModifiers(display, XkbUseCoreKbd, now.latched_mods ^ latched, latched);
    XSync(display, False);
}

// The keycodes of the keyboard map's modifiers (Caps Lock's aside: it locks, nobody holds it).
std::vector<unsigned> modifierKeys(Display* display) {
    std::vector<unsigned> keys;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const unsigned key = map->modifiermap[modifier * map->max_keypermod + i];
                if (key != 0 && std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(key);
            }
        }
        XFreeModifiermap(map);
    }
    return keys;
}

} // namespace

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
    WakePipe wake;

    // While the program's keys are out (a window, from letGoOfModifiers to restore), the XKB
    // state changes that came of keys other than the program's own: a finger's, or another
    // program's through XTest. The server reports each key's raw event before the state change it
    // makes, so the change goes to the source of the last raw event of its keycode.
    bool windowOpen = false;      // under `mutex`
    std::bitset<256> ownInWindow; // under `mutex`: keycodes the program sent in the window
    XkbChanges usersChanges;      // under `mutex`
    unsigned long syncAsked = 0;  // under `mutex`
    unsigned long syncDone = 0;   // under `mutex`
    bool followsXkb = false;      // under `mutex`
    std::condition_variable synced;
    // The watcher's thread only.
    int xkbEventBase = -1;
    std::bitset<256> lastFromXTest;
    XkbStateRec lastState{};

    // Returns once the watcher has read every event the server sent it so far (bounded): the
    // caller synced its own connection first, so the changes its keys made are among them.
    void sync() {
        std::unique_lock lock(mutex);
        if (!followsXkb)
            return;
        const unsigned long ticket = ++syncAsked;
        lock.unlock();
        wake.send('s');
        lock.lock();
        synced.wait_for(lock, std::chrono::seconds(1), [&] { return syncDone >= ticket; });
    }

    void openWindow() {
        sync();
        const std::lock_guard lock(mutex);
        windowOpen = true;
        ownInWindow.reset();
        usersChanges = {};
    }

    // The user's changes since the window opened or since the last call.
    XkbChanges takeUsersChanges() {
        sync();
        const std::lock_guard lock(mutex);
        return std::exchange(usersChanges, {});
    }

    void closeWindow() {
        const std::lock_guard lock(mutex);
        windowOpen = false;
        usersChanges = {};
    }

    void noteOwn(unsigned keycode) {
        const std::lock_guard lock(mutex);
        if (windowOpen && keycode < 256)
            ownInWindow.set(keycode);
    }

    ~Watcher() {
        if (thread.joinable()) {
            wake.send('q');
            thread.join();
        }
    }

    // Starts the thread and waits (bounded) until it listens, so no release of ours goes unseen.
    void start() {
        if (!wake.isOpen())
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
        // The masters' raw events (a grabbed, floating keyboard's keys go to its grab, and reach
        // the master only as the hold types them again): a press tells whose key the state change
        // after it came of, a release may let go of a copy.
        unsigned char rawBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(rawBits, XI_RawKeyPress);
        XISetMask(rawBits, XI_RawKeyRelease);
        unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(hierarchyBits, XI_HierarchyChanged);
        XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawBits, rawBits},
                                {XIAllDevices, sizeof hierarchyBits, hierarchyBits}};
        XISelectEvents(dpy, DefaultRootWindow(dpy), masks, 2);
        int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        if (XkbQueryExtension(dpy, &xkbOpcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
            const unsigned parts =
                XkbModifierLockMask | XkbModifierLatchMask | XkbGroupLockMask | XkbGroupLatchMask;
            XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, parts, parts);
            lastState = xkbState(dpy);
            const std::lock_guard lock(mutex);
            followsXkb = true;
        }
        XSync(dpy, False);
        signalReady();
        std::map<int, bool> xtestSources;
        for (;;) {
            while (XPending(dpy) > 0) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == xkbEventBase) {
                    const auto* xkb = reinterpret_cast<const XkbEvent*>(&e);
                    if (xkb->any.xkb_type == XkbStateNotify)
                        onStateChange(xkb->state);
                    continue;
                }
                XGenericEventCookie* cookie = &e.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != opcode ||
                    !XGetEventData(dpy, cookie))
                    continue;
                if (cookie->evtype == XI_HierarchyChanged) {
                    xtestSources.clear();
                } else if (cookie->evtype == XI_RawKeyRelease || cookie->evtype == XI_RawKeyPress) {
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
                    const auto keycode = static_cast<unsigned>(raw->detail);
                    if (keycode < 256)
                        lastFromXTest.set(keycode, known->second);
                    if (cookie->evtype == XI_RawKeyRelease)
                        onRelease(dpy, keycode, known->second);
                }
                XFreeEventData(dpy, cookie);
            }
            if (syncing) {
                syncing = false;
                {
                    const std::lock_guard lock(mutex);
                    syncDone = syncTarget;
                }
                synced.notify_all();
            }
            pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0) {
                if (wake.take().find('q') != std::string::npos)
                    return;
                // Every event the server sent before the answer to this round trip is read
                // before the sync counts as done.
                {
                    const std::lock_guard lock(mutex);
                    syncTarget = syncAsked;
                }
                XSync(dpy, False);
                syncing = true;
            }
        }
    }

    unsigned long syncTarget = 0; // the watcher's thread only
    bool syncing = false;

    void onStateChange(const XkbStateNotifyEvent& state) {
        XkbChanges change;
        change.lockedModifiers = (lastState.locked_mods ^ state.locked_mods) & 0xffu;
        change.latchedModifiers = (lastState.latched_mods ^ state.latched_mods) & 0xffu;
        change.lockedGroup = lastState.locked_group != state.locked_group;
        change.latchedGroup = lastState.latched_group != state.latched_group;
        change.lockedModifierValues = static_cast<unsigned>(state.locked_mods);
        change.latchedModifierValues = static_cast<unsigned>(state.latched_mods);
        change.lockedGroupValue = static_cast<unsigned>(state.locked_group);
        change.latchedGroupValue = state.latched_group;
        lastState.locked_mods = static_cast<unsigned char>(state.locked_mods);
        lastState.latched_mods = static_cast<unsigned char>(state.latched_mods);
        lastState.locked_group = static_cast<unsigned char>(state.locked_group);
        lastState.latched_group = static_cast<short>(state.latched_group);
        // A request (keycode 0) in the window is the program's own (it sends none but its
        // latches); a key is the user's unless it came through XTest and the program sent it.
        const unsigned keycode = state.keycode;
        if (keycode == 0 || keycode >= 256)
            return;
        const std::lock_guard lock(mutex);
        if (windowOpen && !(lastFromXTest.test(keycode) && ownInWindow.test(keycode)))
            usersChanges.add(change);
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
            if (windowOpen)
                ownInWindow.set(keycode);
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

bool X11KeyHolders::takeForUser(unsigned keycode) {
    if (keycode >= 256)
        return false;
    const std::lock_guard lock(m_watcher->mutex);
    const bool held = m_watcher->forUser.test(keycode);
    m_watcher->forUser.reset(keycode);
    return held;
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
    m_watcher->noteOwn(keycode);
    if (!press)
        expectOwnRelease(keycode);
    if (!press || forUser)
        markForUser(keycode, press);
    m_ledger->expect(keycode, press);
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
}

void X11KeyHolders::sendForUser(Display* display, unsigned keycode, bool press, bool repeat, bool writeDown) {
    // A key not written down yet is one the caller pressed for the fingers and still holds.
    if (press && repeat && (!writeDown || heldForUser().test(keycode))) {
        expectOwnRelease(keycode);
        m_ledger->expect(keycode, false);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    if (!press)
        expectOwnRelease(keycode);
    if (!press || writeDown)
        markForUser(keycode, press);
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
}

X11InputDeviceState X11KeyHolders::writeDownForFingers(Display* display, const std::vector<unsigned>& keys) {
    XSync(display, False);
    for (const unsigned key : keys)
        markForUser(key, true);
    const X11InputDeviceState state = X11InputDeviceState::read(display);
    // A finger that let go before the writing: its release came before our press, and the
    // master would keep the key down. Taken off in one step, so the watcher cannot let go of it
    // too.
    for (const unsigned key : keys) {
        if (!state.physicalKeys.test(key) && takeForUser(key))
            sendOwn(display, key, false);
    }
    XSync(display, False);
    return state;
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

X11KeyHolders::Snapshot X11KeyHolders::letGoOfModifiers(Display* display, unsigned maskingKey, Keys keys) {
    releaseLeftovers(display);
    Snapshot before;
    const XkbStateRec xkb = xkbState(display);
    before.lockedGroup = xkb.locked_group;
    before.latchedGroup = xkb.latched_group;
    before.lockedModifiers = xkb.locked_mods;
    before.latchedModifiers = xkb.latched_mods;
    before.baseModifiers = xkb.base_mods;

    // Num Lock changes no key the program types; Caps Lock changes no chord. Every other lock (a
    // Shift or Control locked through sticky keys, Shift Lock) and every latch would turn the
    // program's keys into others: Ctrl+V into Ctrl+Shift+V, typed text into shortcuts.
    unsigned keptLocks = XkbKeysymToModifiers(display, XK_Num_Lock);
    if (keys == Keys::chord)
        keptLocks |= LockMask;
    const bool clearing =
        xkb.latched_mods != 0 || xkb.latched_group != 0 || (xkb.locked_mods & ~keptLocks) != 0;

    const X11InputDeviceState state = X11InputDeviceState::read(display);
    const std::bitset<256> forUser = heldForUser();
    std::vector<unsigned> down;
    for (const unsigned key : modifierKeys(display)) {
        if (state.masterKeys.test(key))
            down.push_back(key);
    }
    before.stickyKeys = stickyKeysOn(display);
    if (down.empty() && !clearing)
        return before;
    before.lettingGo = !down.empty();
    // Under sticky keys a key pressed while a modifier is down turns sticky keys off (the
    // server's "two keys" option): no masking key then. A modifier let go alone latches instead,
    // and that latch is taken off below.
    if (maskingKey != 0 && !down.empty() && !before.stickyKeys) {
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
    // the user's. The latches and the locks that would change them go until restore().
    XSync(display, False);
    const XkbStateRec now = xkbState(display);
    if (now.locked_group != before.lockedGroup)
        XkbLockGroup(display, XkbUseCoreKbd, before.lockedGroup);
    if (now.latched_group != 0)
        XkbLatchGroup(display, XkbUseCoreKbd, 0);
    if (now.latched_mods != 0)
        XkbLatchModifiers(display, XkbUseCoreKbd, now.latched_mods, 0);
    const unsigned locked = before.lockedModifiers & keptLocks;
    if (now.locked_mods != locked)
        XkbLockModifiers(display, XkbUseCoreKbd, now.locked_mods ^ locked, locked);
    XSync(display, False);
    m_watcher->openWindow();
    before.watching = true;
    return before;
}

void X11KeyHolders::restore(Display* display, const Snapshot& before, unsigned maskingKey) {
    if (!before.watching)
        return;
    XSync(display, False);
    X11InputDeviceState state = X11InputDeviceState::read(display);
    const unsigned groupBeforePresses = xkbState(display).locked_group;
    // Written down for the fingers only once all of them are pressed (writeDownForFingers).
    const auto pressForFingers = [&](const std::vector<unsigned>& keys) {
        for (const unsigned key : keys)
            sendOwn(display, key, true);
        XSync(display, False);
    };
    std::vector<unsigned> pressed;
    for (const unsigned key : before.fingerModifiers) {
        if (state.physicalKeys.test(key))
            pressed.push_back(key);
    }
    // Another program's modifier goes back on the XTest keyboard as its own: its release lets go.
    for (const unsigned key : before.otherModifiers)
        sendOwn(display, key, true);
    pressForFingers(pressed);
    // Pressed again in another order than the fingers', a modifier may act otherwise: with
    // Alt+Shift toggling the layout, the key pressed second toggles and gives no modifier. The
    // other order gives what the fingers had.
    if (pressed.size() >= 2 && xkbState(display).base_mods != before.baseModifiers) {
        for (auto key = pressed.rbegin(); key != pressed.rend(); ++key)
            sendOwn(display, *key, false);
        pressForFingers(std::vector<unsigned>(pressed.rbegin(), pressed.rend()));
    }
    if (maskingKey != 0 && !before.stickyKeys && !(pressed.empty() && before.otherModifiers.empty())) {
        sendOwn(display, maskingKey, true);
        sendOwn(display, maskingKey, false);
    }
    state = writeDownForFingers(display, pressed);
    // A modifier a finger pressed while the program's keys were out is down on the master: pressed
    // again with it, the fingers' modifiers act as they would have (Ctrl held, Shift pressed: the
    // layout toggles), and that toggle is the user's.
    bool fingersPressedAModifier = false;
    for (const unsigned key : modifierKeys(display)) {
        if (state.physicalKeys.test(key) && state.masterKeys.test(key) &&
            std::find(pressed.begin(), pressed.end(), key) == pressed.end())
            fingersPressedAModifier = true;
    }
    XkbChanges users = m_watcher->takeUsersChanges();
    if (fingersPressedAModifier) {
        XkbChanges toggle;
        toggle.lockedGroupValue = xkbState(display).locked_group;
        toggle.lockedGroup = toggle.lockedGroupValue != groupBeforePresses;
        users.add(toggle);
    }
    // The fingers go on meanwhile: a change of theirs that landed between the look and the
    // requests was overwritten, and goes back as they left it. Bounded, for fingers that never
    // stop.
    for (int round = 0; round < 3; ++round) {
        putBackXkbState(display, before, users);
        const XkbChanges later = m_watcher->takeUsersChanges();
        if (!later.any())
            break;
        users.add(later);
    }
    m_watcher->closeWindow();
}

} // namespace quorvel
