#include "platform/x11/X11ClipboardRequestWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <xcb/xcb.h>

namespace quorvel {

struct X11ClipboardRequestWatcher::Private {
    x11::DisplayPtr display;
    Atom clipboard = None;
    Atom primary = XA_PRIMARY;
    QHash<Atom, QString> targetNames;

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
    const qint64 pid = x11::clientProcessId(d->display.get(), request->requestor);
    // At once, before Qt answers: a receiver may put other contents on the clipboard for it.
    Q_EMIT dataRequested(pid, d->nameOf(request->target), request->time);
    return false;
}

} // namespace quorvel
