#include "platform/x11/X11ClipboardRequestWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace quorvel {

struct X11ClipboardRequestWatcher::Private {
    x11::DisplayPtr display;
    Atom clipboard = None;
    Atom primary = XA_PRIMARY;
    QHash<Atom, QString> targetNames;
    /// An unmapped window of the application's connection, which marks are sent to.
    xcb_connection_t* application = nullptr;
    xcb_window_t markWindow = XCB_NONE;
    Atom markType = None;
    quint32 marksSent = 0;
    quint32 marksReached = 0;

    QString nameOf(Atom target) {
        auto known = targetNames.constFind(target);
        if (known != targetNames.cend())
            return *known;
        QString name;
        if (char* atomName = XGetAtomName(display.get(), target)) {
            name = QString::fromLatin1(atomName);
            XFree(atomName);
        }
        targetNames.insert(target, name);
        return name;
    }
};

X11ClipboardRequestWatcher::X11ClipboardRequestWatcher(QObject* parent)
    : ClipboardRequestWatcher(parent)
    , d(std::make_unique<Private>()) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    d->display = x11::openDisplay();
    if (!d->display)
        return;
    Display* display = d->display.get();
    d->clipboard = XInternAtom(display, "CLIPBOARD", False);
    d->markType = XInternAtom(display, "_QUORVEL_REQUEST_MARK", False);
    if (auto* x11App = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        d->application = x11App->connection();
    if (d->application) {
        d->markWindow = xcb_generate_id(d->application);
        xcb_create_window(d->application, XCB_COPY_FROM_PARENT, d->markWindow, DefaultRootWindow(display), -1,
                          -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Made before a mark from the other connection can be sent to it.
        free(xcb_get_input_focus_reply(d->application, xcb_get_input_focus(d->application), nullptr));
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardRequestWatcher::~X11ClipboardRequestWatcher() {
    if (d->display && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (d->markWindow != XCB_NONE) {
            xcb_destroy_window(d->application, d->markWindow);
            xcb_flush(d->application);
        }
    }
}

quint64 X11ClipboardRequestWatcher::sendMark() {
    if (!d->display || d->markWindow == XCB_NONE)
        return 0;
    Display* display = d->display.get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = d->markWindow;
    event.xclient.message_type = d->markType;
    event.xclient.format = 32;
    event.xclient.data.l[0] = ++d->marksSent;
    // No mask: the event goes to the window's creator, the application's connection.
    XSendEvent(display, d->markWindow, False, NoEventMask, &event);
    XFlush(display);
    return d->marksSent;
}

bool X11ClipboardRequestWatcher::markReached(quint64 mark) const {
    return mark != 0 && d->marksReached >= mark;
}

bool X11ClipboardRequestWatcher::isActive() const {
    return d->display != nullptr;
}

bool X11ClipboardRequestWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (d->markWindow == XCB_NONE || client->window != d->markWindow || client->type != d->markType)
            return false;
        d->marksReached = std::max(d->marksReached, client->data.data32[0]);
        return true;
    }
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection != d->clipboard && request->selection != d->primary)
        return false;
    const qint64 pid = x11::clientProcessId(d->display.get(), request->requestor);
    // At once, before Qt answers: a receiver may put other contents on the clipboard for it.
    Q_EMIT dataRequested(pid, d->nameOf(request->target), request->time);
    return false;
}

} // namespace quorvel
