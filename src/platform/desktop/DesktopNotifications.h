#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

/// The desktop's notification bubbles, as the program uses them: one short message at a time,
/// each new one taking the place of the one shown before.
///
/// `notify` returns at once; delivery happens later on the main loop and may not happen at all
/// (no notification service): nothing is reported back to the caller. Main thread.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotifications() override = default;

    /// Shows `message` (plain text) under the program's name and icon, replacing the program's
    /// earlier notification.
    virtual void notify(const QString& message) = 0;
};

} // namespace quorvel
