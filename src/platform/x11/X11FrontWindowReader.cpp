#include "platform/x11/X11FrontWindowReader.h"

#include "platform/x11/X11Support.h"

namespace quorvel {

struct X11FrontWindowReader::Private {
    x11::DisplayPtr display;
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

} // namespace quorvel
