#pragma once

#include "platform/desktop/DesktopNotifications.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>

#include <chrono>
#include <optional>

namespace quorvel {

/// DesktopNotifications over org.freedesktop.Notifications on a D-Bus connection (the session
/// bus in the application).
///
///     FreedesktopNotifications notifications;            // session bus
///     notifications.notify(QStringLiteral("No audio recorded."));
///
/// Each message is sent with the program's name and icon ("Quorvel", "quorvel"), cut to
/// `maxCharacters` characters and, where the service reads markup in the body (its
/// "body-markup" capability, asked once), escaped, so a message is always shown as written.
/// Messages go one at a time: each carries the id the service gave the one before as
/// `replaces_id`, so the user sees one bubble that changes, never a pile. Messages that arrive
/// while one is on its way collapse into the newest. Every call is asynchronous and bounded by
/// `callTimeout`; without a service (or a bus) the message is dropped with a log line, once.
class FreedesktopNotifications final : public DesktopNotifications {
    Q_OBJECT
public:
    static constexpr int maxCharacters = 200;

    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      std::chrono::milliseconds callTimeout = std::chrono::milliseconds(5000),
                                      QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    void notify(const QString& message) override;

    /// The body sent for `message`: trimmed, cut to `maxCharacters` characters (an ellipsis
    /// marks the cut) and, when `markup` is read by the service, with &, < and > escaped.
    static QString bodyText(const QString& message, bool markup);

private:
    QCoro::Task<> deliver();
    QCoro::Task<bool> readsMarkup();

    QDBusConnection m_bus;
    int m_timeoutMs;
    std::optional<QString> m_pending;
    bool m_sending = false;
    std::optional<bool> m_markup;
    quint32 m_lastId = 0;
    bool m_failureLogged = false;
};

} // namespace quorvel
