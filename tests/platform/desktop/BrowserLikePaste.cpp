/*
 * Opens its own display connection and a tiny unmapped window that serves as the requestor. It
 * then asks the clipboard owner for three targets in turn, stamping each request with a fresh
 * server time taken from a PropertyNotify. All waits share one two-second deadline. Each answer is
 * read from a property and deleted, and the window and connection are released on every path after
 * opening.
 */
#include "BrowserLikePaste.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Takes a matching event for the window from the queue, otherwise polls the connection for the
// time left and reads into the queue. Events of other kinds stay queued, and false comes once the
// deadline passes.
bool waitForEvent(Display* display, Window window, int type, XEvent* event, Deadline deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
        XEventsQueued(display, QueuedAfterReading);
    }
}

} // namespace

std::optional<QByteArray> pasteEachFormatAnew() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // PropertyChangeMask is what brings the PropertyNotify that now() relies on.
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom clock = XInternAtom(display, "FIXTURE_SERVER_TIME", False);
    const Atom answer = XInternAtom(display, "FIXTURE_PASTE", False);

    // The server's time now: the time of the notice a zero-length change of a property brings.
    const auto now = [&]() -> std::optional<Time> {
        // Appending zero bytes leaves the property as it was but still makes the server send a
        // notice carrying its current time.
        XChangeProperty(display, window, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        // Skips notices about other properties, such as the answer property being deleted after a
        // read.
        while (waitForEvent(display, window, PropertyNotify, &event, deadline)) {
            if (event.xproperty.atom == clock)
                return event.xproperty.time;
        }
        return std::nullopt;
    };
    const auto convert = [&](const char* target) -> std::optional<QByteArray> {
        const std::optional<Time> time = now();
        if (!time)
            return std::nullopt;
        XConvertSelection(display, clipboard, XInternAtom(display, target, False), answer, window, *time);
        XEvent event;
        // A None property is the owner refusing that target.
        if (!waitForEvent(display, window, SelectionNotify, &event, deadline) ||
            event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, answer, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success)
            return std::nullopt;
        QByteArray bytes;
        // Only 8-bit data is copied. TARGETS comes back as 32-bit atoms, so it yields an empty
        // array that still counts as an answer.
        if (data && format == 8)
            bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        if (data)
            XFree(data);
        return bytes;
    };

    std::optional<QByteArray> text;
    // A refusal or timeout at any step short-circuits and leaves the result empty.
    if (convert("TARGETS") && convert("text/plain;charset=utf-8"))
        text = convert("UTF8_STRING");
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}
