#include "platform/x11/X11ChordGate.h"

#include "base/ComponentLog.h"
#include "platform/x11/WakePipe.h"
#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("keys", "ChordGate: ");
    return instance;
}

// How long a look waits for the watcher to have read what the server sent before it: one round
// trip, unless that thread is stuck.
constexpr std::chrono::milliseconds syncBound{500};

Window parentOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}
} // namespace

// Follows the focus events of the focus window, its ancestors and every top-level window, on a
// connection of its own, and keeps whether a keyboard grab is active and on which window.
struct X11ChordGate::Watcher {
    std::mutex mutex;
    std::condition_variable synced;
    // Under `mutex`.
    bool grabbed = false;
    Window grabWindow = None;     ///< the window the grab's FocusIn named; None when unseen
    bool grabWindowExact = false; ///< false: `grabWindow` only contains the grab window
    /// Windows made just before the grab began, whose focus events this connection did not yet
    /// receive then: one of them holds a grab whose FocusIn never came.
    std::vector<Window> unwatchedAtGrab;
    unsigned long syncAsked = 0;
    unsigned long syncDone = 0;
    bool running = false;

    std::thread thread;
    WakePipe wake;

    // The watcher's thread only.
    Window followed = None;
    /// New windows and the serial of the request that selects their focus events: a window
    /// another program makes, maps and grabs the keyboard with at once is grabbed before that
    /// request reaches the server, and its FocusIn never comes. An event carries the serial of the
    /// last request the server had handled when it was sent, which tells such windows apart.
    std::vector<std::pair<Window, unsigned long>> selecting;

    ~Watcher() {
        if (thread.joinable()) {
            wake.send('q');
            thread.join();
        }
    }

    void start() {
        if (!wake.isOpen())
            return;
        thread = std::thread([this] { run(); });
        // Until the selections stand, a grab would go unseen.
        std::unique_lock lock(mutex);
        synced.wait_for(lock, std::chrono::seconds(2), [this] { return running || syncDone > 0; });
    }

    struct Grab {
        bool known = true; ///< false: the events up to the look could not be read in time
        bool active = false;
        Window window = None;
        std::vector<Window> unwatched; ///< see `unwatchedAtGrab`; only when `window` is None
    };

    // Whether a grab is active now, and its window, with every event the server sent before the
    // call read. A watcher that could not read them in time (a loaded machine) knows nothing:
    // what it saw before may be a grab ago.
    Grab look() {
        std::unique_lock lock(mutex);
        if (!running)
            return {};
        const unsigned long ask = ++syncAsked;
        wake.send('s');
        if (!synced.wait_for(lock, syncBound, [this, ask] { return syncDone >= ask || !running; }))
            return {false};
        if (!running)
            return {};
        return {true, grabbed, grabWindow, grabWindow == None ? unwatchedAtGrab : std::vector<Window>{}};
    }

    void watchNewWindow(Display* dpy, Window window) {
        selecting.emplace_back(window, NextRequest(dpy));
        XSelectInput(dpy, window, FocusChangeMask);
    }

    // The server had handled every request up to `serial` when it sent an event.
    void handledUpTo(unsigned long serial) {
        std::erase_if(selecting, [serial](const auto& entry) { return entry.second <= serial; });
    }

    // The focus window and its ancestors: the grab's FocusOut arrives there.
    void followFocus(Display* dpy) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus == followed)
            return;
        followed = focus;
        const Window root = DefaultRootWindow(dpy);
        for (Window window = focus; window != None && window != PointerRoot && window != root;
             window = parentOf(dpy, window))
            XSelectInput(dpy, window, FocusChangeMask);
    }

    void onFocusEvent(Display* dpy, const XFocusChangeEvent& event) {
        if (event.mode == NotifyGrab) {
            const std::lock_guard lock(mutex);
            grabbed = true;
            // A grab begins (or replaces another): the FocusOut events come first, then the
            // FocusIn events from the top down to the grab window itself.
            if (event.type == FocusOut) {
                grabWindow = None;
                grabWindowExact = false;
                unwatchedAtGrab.clear();
                for (const auto& [window, serial] : selecting)
                    unwatchedAtGrab.push_back(window);
            } else if (event.detail == NotifyVirtual || event.detail == NotifyNonlinearVirtual) {
                if (!grabWindowExact)
                    grabWindow = event.window;
            } else if (event.detail != NotifyPointer && event.detail != NotifyPointerRoot &&
                       event.detail != NotifyDetailNone) {
                grabWindow = event.window;
                grabWindowExact = true;
            }
            return;
        }
        if (event.mode == NotifyUngrab) {
            const std::lock_guard lock(mutex);
            grabbed = false;
            grabWindow = None;
            grabWindowExact = false;
            unwatchedAtGrab.clear();
            return;
        }
        followFocus(dpy);
    }

    void readEvents(Display* dpy) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            handledUpTo(event.xany.serial);
            if (event.type == FocusIn || event.type == FocusOut)
                onFocusEvent(dpy, event.xfocus);
            else if (event.type == CreateNotify)
                watchNewWindow(dpy, event.xcreatewindow.window);
        }
    }

    void run() {
        const x11::DisplayPtr display = x11::openDisplay();
        Display* dpy = display.get();
        if (!dpy) {
            const std::lock_guard lock(mutex);
            syncDone = 1; // nothing to watch: the start waits no longer
            synced.notify_all();
            return;
        }
        const Window root = DefaultRootWindow(dpy);
        // A grab of the root window (a switcher's, a desktop shortcut's) and a focus of
        // PointerRoot show on the root; a popup's grab shows on its own top-level window, which
        // the CreateNotify of the root's children brings.
        XSelectInput(dpy, root, FocusChangeMask | SubstructureNotifyMask);
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                XSelectInput(dpy, children[i], FocusChangeMask);
            if (children)
                XFree(children);
        }
        followFocus(dpy);
        XSync(dpy, False);
        {
            const std::lock_guard lock(mutex);
            running = true;
        }
        synced.notify_all();
        for (;;) {
            readEvents(dpy);
            pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents == 0)
                continue;
            if (wake.take().find('q') != std::string::npos)
                break;
            unsigned long asked = 0;
            {
                const std::lock_guard lock(mutex);
                asked = syncAsked;
            }
            // Every event the server sent before the look's request is in the queue after this.
            XSync(dpy, False);
            const unsigned long handled = LastKnownRequestProcessed(dpy);
            readEvents(dpy);
            handledUpTo(handled);
            {
                const std::lock_guard lock(mutex);
                syncDone = asked;
            }
            synced.notify_all();
        }
        const std::lock_guard lock(mutex);
        running = false;
        synced.notify_all();
    }
};

X11ChordGate::X11ChordGate()
    : m_watcher(std::make_unique<Watcher>()) {
    m_watcher->start();
}

X11ChordGate::~X11ChordGate() = default;

X11ChordGate::Outcome X11ChordGate::check(Display* display, const std::vector<unsigned>& keys) const {
    if (!display)
        return Outcome::none;
    if (keyboardHolder(display) == Holder::another)
        return Outcome::keyboardGrabbed;
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    // The wheel's buttons (4, 5) are pressed and let go at once, and the side buttons do not
    // select: neither makes a drag.
    if ((mask & (Button1Mask | Button2Mask | Button3Mask)) != 0)
        return Outcome::buttonDown;
    if (!keys.empty()) {
        char down[32] = {};
        XQueryKeymap(display, down);
        for (const unsigned key : keys) {
            if (key < 256 && (down[key / 8] & (1 << (key % 8))) != 0)
                return Outcome::keyHeld;
        }
    }
    return Outcome::none;
}

namespace {

// Whether `window` or the client window above it says it is a menu: a menu takes the keys typed
// while it is open, where a list (a completion list, a combo box's) passes them on to its field.
bool isMenu(Display* display, Window window) {
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom menus[] = {XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                          XInternAtom(display, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False),
                          XInternAtom(display, "_NET_WM_WINDOW_TYPE_MENU", False)};
    const Window root = DefaultRootWindow(display);
    for (; window != None && window != root; window = parentOf(display, window)) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after,
                               &data) != Success ||
            !data)
            continue;
        bool menu = false;
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !menu; ++i)
            menu = std::find(std::begin(menus), std::end(menus), atoms[i]) != std::end(menus);
        XFree(data);
        // The first window that names a type is the one that counts.
        if (count > 0)
            return menu;
    }
    return false;
}

} // namespace

X11ChordGate::Holder X11ChordGate::keyboardHolder(Display* display) const {
    const Watcher::Grab grab = m_watcher->look();
    if (!grab.known)
        return Holder::another;
    if (!grab.active)
        return Holder::nobody;
    // A grab of the root window (a window manager's, a desktop shortcut's) is no application's
    // popup.
    if (grab.window == DefaultRootWindow(display))
        return Holder::another;
    const qint64 front = x11::windowProcessId(display, x11::activeWindow(display));
    const auto frontsPopup = [display, front](Window window) {
        return front != 0 && x11::clientProcessId(display, window) == front && !isMenu(display, window);
    };
    if (grab.window != None)
        return frontsPopup(grab.window) ? Holder::front : Holder::another;
    // The grab's FocusIn was missed: its window is one of those made just before, and only a
    // window on the screen holds a grab. When every such window is a popup of the front program,
    // that program holds the keyboard; anything else, or none, may be anyone's.
    bool anyShown = false;
    for (const Window window : grab.unwatched) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        if (!frontsPopup(window))
            return Holder::another;
        anyShown = true;
    }
    return anyShown ? Holder::front : Holder::another;
}

bool X11ChordGate::frontHoldsKeyboard(Display* display) const {
    return display && keyboardHolder(display) == Holder::front;
}

} // namespace quorvel
