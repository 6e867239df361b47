#pragma once

// Xlib helpers shared by the X11 backends of this folder. Included only by .cpp files here, so no
// header outside platform/x11 sees Xlib.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

/// Opens a connection to $DISPLAY for the calling thread only; null when there is no X server.
/// Installs (once per process) an error handler that ignores protocol errors, so a window that
/// vanishes between two requests ends a query instead of the process.
DisplayPtr openDisplay();

/// Why X11 cannot be used here, for permission messages; empty when a display opens.
QString unavailableReason();

struct WindowClass {
    QString instance;
    QString className;
};

/// The window the user works in: `_NET_ACTIVE_WINDOW` of the window manager, else (no window
/// manager) the input focus walked up to its top-level client window. None when there is none.
Window activeWindow(Display* display);

std::optional<WindowClass> windowClass(Display* display, Window window);
/// `_NET_WM_NAME` (UTF-8), else `WM_NAME`.
QString windowTitle(Display* display, Window window);
/// The window's area in root-window coordinates (XGetGeometry for the size, XTranslateCoordinates
/// for the place, since a managed window's own position is relative to its frame); nothing when
/// the window is gone.
std::optional<QRect> rootGeometry(Display* display, Window window);
/// A UTF-8 string property such as `_GTK_APPLICATION_ID`; empty when unset.
QString utf8Property(Display* display, Window window, const char* name);
/// `_NET_WM_PID`, else the pid the X-Resource extension knows for the window's client; 0 unknown.
qint64 windowProcessId(Display* display, Window window);
/// The pid of the client that created `window` (X-Resource extension); 0 when unknown.
qint64 clientProcessId(Display* display, Window window);

/// Whether an input device is one of the server's XTEST devices (its "XTEST Device" property, or
/// its name): what they send was synthesized by some client, not typed on hardware.
bool isXTestDevice(Display* display, int deviceId, const char* name);

/// Blocks until an event of `type` for `window` arrives or `deadline` passes. False on time-out.
bool waitForEvent(Display* display, Window window, int type, XEvent* event,
                  std::chrono::steady_clock::time_point deadline);

} // namespace quorvel::x11
