// Owns CLIPBOARD as an image editor with a large picture copied does for desktop tests: it lists
// TARGETS and image/png, and sends the picture (argv[1] bytes, 4 MB by default) through the INCR
// protocol in 64 KB chunks, each argv[2] milliseconds (250 by default) after the requestor asked
// for it: every answer comes well in time, the whole takes long. Prints "READY" once it owns the
// selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A requestor that gave up destroys its window before the next chunk goes: that chunk's error is
// no reason to stop owning the clipboard.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

int main(int argc, char** argv) {
    const std::size_t total = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : std::size_t(4) << 20;
    const auto pace = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 250);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreError);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom png = XInternAtom(display, "image/png", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    std::string picture(total, '\x5a');
    const char signature[] = "\x89PNG\r\n\x1a\n";
    picture.replace(0, std::min(total, sizeof signature - 1), signature,
                    std::min(total, sizeof signature - 1));
    const std::size_t chunk = 64 * 1024;

    // The one INCR transfer in progress: its requestor, property, how much was sent, and when the
    // next chunk goes (the requestor has asked for it).
    Window requestor = None;
    Atom property = None;
    std::size_t sent = 0;
    bool done = true;
    bool asked = false;
    auto dueAt = std::chrono::steady_clock::now();

    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::puts("READY");
    std::fflush(stdout);

    for (;;) {
        if (asked && std::chrono::steady_clock::now() >= dueAt) {
            const std::size_t size = std::min(chunk, picture.size() - sent);
            XChangeProperty(display, requestor, property, png, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(picture.data() + sent),
                            static_cast<int>(size));
            sent += size;
            done = size == 0;
            asked = false;
            XFlush(display);
        }
        if (XPending(display) == 0) {
            int wait = -1;
            if (asked)
                wait = static_cast<int>(
                    std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               dueAt - std::chrono::steady_clock::now())
                                               .count()));
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            return 0;
        if (event.type == PropertyNotify && event.xproperty.window == requestor &&
            event.xproperty.atom == property && event.xproperty.state == PropertyDelete && !done) {
            // Each deletion by the requestor asks for the next chunk; an empty one ends it.
            asked = true;
            dueAt = std::chrono::steady_clock::now() + pace;
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property;
        if (request.target == targets) {
            const Atom list[] = {targets, png};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 2);
        } else if (request.target == png) {
            // A newer request takes the place of one left unfinished.
            XSelectInput(display, request.requestor, PropertyChangeMask);
            requestor = request.requestor;
            property = request.property;
            sent = 0;
            done = false;
            asked = false;
            const long size = static_cast<long>(picture.size());
            XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
        } else {
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
