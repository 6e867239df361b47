#include "platform/x11/X11CompositorWatcher.h"

// Qt before Xlib, whose macros (Status, None...) break Qt's headers.
#include <QGuiApplication>
#include <QSocketNotifier>

#include "platform/x11/X11Support.h"

#include <X11/extensions/Xfixes.h>

namespace quorvel {

struct X11CompositorWatcher::Private {
    x11::DisplayPtr display;
    Atom selection = None;
    int fixesEventBase = 0;
    bool compositing = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

X11CompositorWatcher::X11CompositorWatcher(QObject* parent)
    : CompositorWatcher(parent)
    , d(std::make_unique<Private>()) {
    // Other window systems (Wayland) always composite.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        d->compositing = true;
        return;
    }
    d->display = x11::openDisplay();
    Display* display = d->display.get();
    if (!display)
        return;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    d->selection = XInternAtom(display, name.constData(), False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &d->fixesEventBase, &errorBase)) {
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), d->selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, &X11CompositorWatcher::readEvents);
    }
    // Asked after subscribing, so an owner change in between arrives as an event.
    d->compositing = XGetSelectionOwner(display, d->selection) != None;
    XFlush(display);
}

X11CompositorWatcher::~X11CompositorWatcher() = default;

bool X11CompositorWatcher::isCompositing() const {
    return d->compositing;
}

void X11CompositorWatcher::readEvents() {
    Display* display = d->display.get();
    bool ownerChanged = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == d->fixesEventBase + XFixesSelectionNotify)
            ownerChanged = true;
    }
    if (!ownerChanged)
        return;
    // The event names the new owner, but a burst (one manager replacing another) is settled by
    // asking once what holds now.
    const bool compositing = XGetSelectionOwner(display, d->selection) != None;
    if (compositing == d->compositing)
        return;
    d->compositing = compositing;
    Q_EMIT compositingChanged(compositing);
}

} // namespace quorvel
