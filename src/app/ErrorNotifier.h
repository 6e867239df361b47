#pragma once

#include <QObject>

namespace quorvel {

class AppState;
class DesktopNotifications;

/// Sends each new failure message of the dictation controller to the desktop's notifications, so
/// a failed dictation is seen even with the tray's panel closed. A message that is cleared (a new
/// dictation starts) sends nothing; the next failure replaces the earlier bubble. Only the
/// controller's own failure texts go out, never a transcript. Main thread; both must outlive it.
class ErrorNotifier : public QObject {
    Q_OBJECT
public:
    ErrorNotifier(AppState& appState, DesktopNotifications& notifications, QObject* parent = nullptr);
};

} // namespace quorvel
