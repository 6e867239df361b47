#include "platform/x11/X11FrontWindowReader.h"

#include "platform/x11/X11Support.h"

#include <algorithm>

#include <X11/Xutil.h>

namespace quorvel {

struct X11FrontWindowReader::Private {
    x11::DisplayPtr display;
    /// The window a ping is out to, None when none is.
    Window pinged = None;

    /// Stops listening on the root window, and drops what it brought.
    void stopListening() {
        Display* connection = display.get();
        XSelectInput(connection, DefaultRootWindow(connection), NoEventMask);
        XSync(connection, True);
        pinged = None;
    }
};

X11FrontWindowReader::X11FrontWindowReader()
    : d(std::make_unique<Private>()) {
    if (qgetenv("XDG_SESSION_TYPE").toLower() != "wayland")
        d->display = x11::openDisplay();
}

X11FrontWindowReader::~X11FrontWindowReader() = default;

std::optional<FrontWindowInfo> X11FrontWindowReader::frontWindow() {
    Display* display = d->display.get();
    if (!display)
        return std::nullopt;
    const Window window = x11::activeWindow(display);
    if (window == None)
        return std::nullopt;
    FrontWindowInfo info;
    info.windowId = window;
    info.processId = x11::windowProcessId(display, window);
    if (const auto windowClass = x11::windowClass(display, window)) {
        info.classInstance = windowClass->instance;
        info.className = windowClass->className;
    }
    info.applicationId = x11::utf8Property(display, window, "_GTK_APPLICATION_ID");
    info.title = x11::windowTitle(display, window);
    info.geometry = x11::rootGeometry(display, window);
    return info;
}

bool X11FrontWindowReader::ping(quint64 windowId) {
    Display* display = d->display.get();
    if (!display || windowId == 0)
        return false;
    if (d->pinged != None)
        d->stopListening();
    const auto window = static_cast<Window>(windowId);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(display, "_NET_WM_PING", False);
    Atom* listed = nullptr;
    int count = 0;
    bool answers = false;
    if (XGetWMProtocols(display, window, &listed, &count)) {
        answers = std::find(listed, listed + count, pingAtom) != listed + count;
        XFree(listed);
    }
    if (!answers)
        return false;
    const Window root = DefaultRootWindow(display);
    // Selected before the ping goes, so the answer cannot come first. Toolkits send it to the root
    // window with the structure masks of a window manager.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(pingAtom);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    d->pinged = window;
    return true;
}

bool X11FrontWindowReader::pingAnswered() {
    Display* display = d->display.get();
    if (!display || d->pinged == None)
        return false;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", True);
    const Atom pingAtom = XInternAtom(display, "_NET_WM_PING", True);
    // Everything else the root window's structure brings is dropped on the way.
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == pingAtom &&
            static_cast<Window>(event.xclient.data.l[2]) == d->pinged) {
            d->stopListening();
            return true;
        }
    }
    return false;
}

void X11FrontWindowReader::endPing() {
    // The root window's structure events would otherwise pile up on this connection until the next
    // ping, for as long as the program does not answer.
    if (d->display && d->pinged != None)
        d->stopListening();
}

} // namespace quorvel
