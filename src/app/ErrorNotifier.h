#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace quorvel {

class AppState;
class DesktopNotifications;

/// Sends each new failure message of the dictation controller to the desktop's notifications, so
/// a failed dictation is seen even with the tray's panel closed, and each notice it gives about a
/// press (refused, or waiting for the last dictation). A message that is cleared (a new
/// dictation starts) sends nothing; the next failure replaces the earlier bubble. Only the
/// controller's own failure texts go out, never a transcript; a server's answer quoted in one can
/// echo the credential it was sent, so every text `secrets` gives is cut out first (notification
/// services keep a history, and show bubbles on a locked screen). Main thread; the controller and
/// the notifications must outlive it.
class ErrorNotifier : public QObject {
    Q_OBJECT
public:
    ErrorNotifier(AppState& appState, DesktopNotifications& notifications,
                  std::function<QStringList()> secrets = {}, QObject* parent = nullptr);

    /// `message` with each of `secrets` (those of 4 characters or more) replaced by "…".
    static QString withoutSecrets(QString message, const QStringList& secrets);
};

} // namespace quorvel
