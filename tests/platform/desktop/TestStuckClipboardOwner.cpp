// Owns CLIPBOARD and answers like a slow application for desktop tests: it lists TARGETS,
// UTF8_STRING, text/html and application/x-never, answers the first three and never answers
// application/x-never. Prints "READY" once it owns the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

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
            const Atom list[] = {targets, utf8, html, never};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 4);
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
