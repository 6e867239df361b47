#include "platform/x11/X11ClipboardRequestWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <xcb/xcb.h>

#include <array>

namespace quorvel {

struct X11ClipboardRequestWatcher::Private {
    x11::DisplayPtr display;
    Atom clipboard = None;
    Atom primary = XA_PRIMARY;
    std::array<Atom, 4> formatQueries{};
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
    d->formatQueries = {XInternAtom(display, "TARGETS", False), XInternAtom(display, "TIMESTAMP", False),
                        XInternAtom(display, "SAVE_TARGETS", False), XInternAtom(display, "LENGTH", False)};
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardRequestWatcher::~X11ClipboardRequestWatcher() {
    if (d->display && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11ClipboardRequestWatcher::isActive() const {
    return d->display != nullptr;
}

bool X11ClipboardRequestWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection != d->clipboard && request->selection != d->primary)
        return false;
    for (Atom query : d->formatQueries) {
        if (request->target == query)
            return false;
    }
    const qint64 pid = x11::clientProcessId(d->display.get(), request->requestor);
    // Queued, so Qt answers the request with the current contents before anyone reacts to it.
    QMetaObject::invokeMethod(
        this, [this, pid] { Q_EMIT dataRequested(pid); }, Qt::QueuedConnection);
    return false;
}

} // namespace quorvel
