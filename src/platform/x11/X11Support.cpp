#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quorvel::x11 {

void DisplayCloser::operator()(Display* display) const {
    if (display)
        XCloseDisplay(display);
}

namespace {

int ignoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

struct PropertyBytes {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

PropertyBytes readProperty(Display* display, Window window, Atom property, Atom type) {
    PropertyBytes out;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &out.type, &out.format,
                           &out.items, &after, &data) != Success)
        return {};
    out.data.reset(data);
    return out;
}

std::optional<Window> windowProperty(Display* display, Window window, const char* name) {
    const PropertyBytes value = readProperty(display, window, XInternAtom(display, name, False), XA_WINDOW);
    if (!value.data || value.format != 32 || value.items < 1)
        return std::nullopt;
    return static_cast<Window>(reinterpret_cast<const unsigned long*>(value.data.get())[0]);
}

bool hasProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

// Without a window manager the focus may sit on a child of the application's window: walk up to
// the child of the root, then down to the first window that carries WM_STATE (the client).
Window topLevelClient(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    Window current = window;
    for (int depth = 0; depth < 64 && current != None && current != root; ++depth) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            break;
        current = parent;
    }
    if (current == None || current == root)
        return None;
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    if (hasProperty(display, current, wmState))
        return current;
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = count; i-- > 0;) {
            if (hasProperty(display, children[i], wmState)) {
                const Window client = children[i];
                XFree(children);
                return client;
            }
        }
        XFree(children);
    }
    return current;
}

} // namespace

DisplayPtr openDisplay() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignoreProtocolError); });
    return DisplayPtr(XOpenDisplay(nullptr));
}

QString unavailableReason() {
    const QByteArray session = qgetenv("XDG_SESSION_TYPE").toLower();
    if (session == "wayland")
        return QStringLiteral("This is a Wayland session, which does not let applications do this. "
                              "Log in with an X11 (Xorg) session to use it.");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("No X11 display is available (DISPLAY is not set).");
    return QStringLiteral("The X11 display %1 cannot be opened.").arg(qEnvironmentVariable("DISPLAY"));
}

Window activeWindow(Display* display) {
    const Window root = DefaultRootWindow(display);
    if (windowProperty(display, root, "_NET_SUPPORTING_WM_CHECK")) {
        const std::optional<Window> active = windowProperty(display, root, "_NET_ACTIVE_WINDOW");
        if (active && *active != None)
            return *active;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root)
        return None;
    return topLevelClient(display, focus);
}

std::optional<WindowClass> windowClass(Display* display, Window window) {
    XClassHint hint{nullptr, nullptr};
    if (window == None || !XGetClassHint(display, window, &hint))
        return std::nullopt;
    WindowClass out{QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class)};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return out;
}

std::optional<QRect> rootGeometry(Display* display, Window window) {
    if (window == None)
        return std::nullopt;
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, static_cast<int>(width), static_cast<int>(height));
}

QString utf8Property(Display* display, Window window, const char* name) {
    const PropertyBytes value = readProperty(display, window, XInternAtom(display, name, False),
                                             XInternAtom(display, "UTF8_STRING", False));
    if (!value.data || value.format != 8)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value.data.get()), static_cast<int>(value.items));
}

QString windowTitle(Display* display, Window window) {
    const QString title = utf8Property(display, window, "_NET_WM_NAME");
    if (!title.isEmpty())
        return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString out = QString::fromLocal8Bit(name);
        XFree(name);
        return out;
    }
    return {};
}

qint64 clientProcessId(Display* display, Window window) {
    int eventBase = 0, errorBase = 0;
    if (window == None || !XResQueryExtension(display, &eventBase, &errorBase))
        return 0;
    XResClientIdSpec clientQuery{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &clientQuery, &count, &values) != Success)
        return 0;
    qint64 pid = 0;
    for (long i = 0; i < count && pid == 0; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
            pid = XResGetClientPid(&values[i]);
    }
    XResClientIdsDestroy(count, values);
    return pid > 0 ? pid : 0;
}

qint64 windowProcessId(Display* display, Window window) {
    if (window == None)
        return 0;
    const PropertyBytes value =
        readProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    if (value.data && value.format == 32 && value.items >= 1) {
        const auto pid = static_cast<qint64>(reinterpret_cast<const unsigned long*>(value.data.get())[0]);
        if (pid > 0)
            return pid;
    }
    return clientProcessId(display, window);
}

bool waitForEvent(Display* display, Window window, int type, XEvent* event,
                  std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        XEventsQueued(display, QueuedAfterReading);
    }
}

bool isXTestDevice(Display* display, int deviceId, const char* name) {
    const Atom xtestAtom = XInternAtom(display, "XTEST Device", True);
    if (xtestAtom != None) {
        int count = 0;
        Atom* properties = XIListProperties(display, deviceId, &count);
        const bool has =
            properties && std::find(properties, properties + count, xtestAtom) != properties + count;
        if (properties)
            XFree(properties);
        if (has)
            return true;
    }
    return std::strstr(name, "XTEST") != nullptr;
}

} // namespace quorvel::x11
