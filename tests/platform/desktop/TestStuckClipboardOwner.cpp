// Owns CLIPBOARD and answers like a slow application for desktop tests: it lists TARGETS,
// UTF8_STRING, text/html, application/x-large and application/x-never; answers the first three
// at once, sends application/x-large (1 MB of 'q') in 64 KB chunks through the INCR protocol,
// and never answers application/x-never. Prints "READY" once it owns the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom html = XInternAtom(display, "text/html", False);
    const Atom never = XInternAtom(display, "application/x-never", False);
    const Atom large = XInternAtom(display, "application/x-large", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const std::string largeData(1 << 20, 'q');
    const std::size_t chunk = 64 * 1024;
    // The one INCR transfer in progress: its requestor, property and how much was sent.
    Window incrRequestor = None;
    Atom incrProperty = None;
    std::size_t incrSent = 0;
    bool incrDone = false;
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::puts("READY");
    std::fflush(stdout);

    const char* text = "stuck owner text";
    const char* markup = "<i>stuck owner text</i>";
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == incrRequestor &&
            event.xproperty.atom == incrProperty && event.xproperty.state == PropertyDelete && !incrDone) {
            // Each deletion by the requestor asks for the next chunk; an empty one ends it.
            const std::size_t size = std::min(chunk, largeData.size() - incrSent);
            XChangeProperty(display, incrRequestor, incrProperty, large, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(largeData.data() + incrSent),
                            static_cast<int>(size));
            incrSent += size;
            incrDone = size == 0;
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == never)
            continue;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property;
        if (request.target == targets) {
            const Atom list[] = {targets, utf8, html, large, never};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 5);
        } else if (request.target == large) {
            XSelectInput(display, request.requestor, PropertyChangeMask);
            incrRequestor = request.requestor;
            incrProperty = request.property;
            incrSent = 0;
            incrDone = false;
            const long size = static_cast<long>(largeData.size());
            XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
        } else if (request.target == utf8 || request.target == html) {
            const char* value = request.target == utf8 ? text : markup;
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(value),
                            static_cast<int>(std::strlen(value)));
        } else {
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
