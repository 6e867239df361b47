/*
 * Sends messages to the freedesktop notification service over D-Bus, passing back the last
 * returned id so the previous bubble is replaced. notify() keeps only the newest message and
 * starts at most one delivering coroutine at a time. deliver() loops while a message is pending,
 * so messages that arrive during a call collapse into the newest one. A failure is logged once,
 * until a send succeeds again.
 */
#include "platform/desktop/FreedesktopNotifications.h"

#include "base/ComponentLog.h"
#include "base/Spawn.h"
#include "base/Text.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace quorvel {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kAppName = QStringLiteral("Quorvel");
const QString kIcon = QStringLiteral("quorvel");

const ComponentLog& log() {
    static const ComponentLog instance("notifications", "Notifications: ");
    return instance;
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, std::chrono::milliseconds callTimeout,
                                                   QObject* parent)
    : DesktopNotifications(parent)
    , m_bus(std::move(bus))
    , m_timeoutMs(static_cast<int>(callTimeout.count())) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QString FreedesktopNotifications::bodyText(const QString& message, bool markup) {
    QString text = Text::trimmed(message);
    // Over maxCharacters, the text is cut to one character fewer and an ellipsis is appended, so
    // the result never exceeds maxCharacters.
    if (Text::characterCount(text) > maxCharacters)
        text = Text::trimmed(Text::leftCharacters(text, maxCharacters - 1)) + QChar(0x2026);
    // The text is escaped only for servers that read markup; they would otherwise interpret
    // characters such as < and &.
    return markup ? text.toHtmlEscaped() : text;
}

void FreedesktopNotifications::notify(const QString& message) {
    if (Text::trimmed(message).isEmpty())
        return;
    if (!m_bus.isConnected()) {
        if (!m_failureLogged)
            log().warning(QStringLiteral("no session bus; failures are shown in the tray only"));
        m_failureLogged = true;
        return;
    }
    // This replaces any message not yet sent. While a delivery runs, its loop picks the new
    // message up instead of a second coroutine starting.
    m_pending = message;
    if (m_sending)
        return;
    m_sending = true;
    spawnNow(
        [self = QPointer<FreedesktopNotifications>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->deliver();
        },
        QStringLiteral("desktop notification"));
}

QCoro::Task<bool> FreedesktopNotifications::readsMarkup() {
    if (m_markup)
        co_return *m_markup;
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage request =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await qCoro(m_bus.asyncCall(request, m_timeoutMs)).waitForFinished();
    // The object may have been destroyed during the await, so no member is touched if it is gone.
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false; // asked again with the next message: the service may start later
    // The answer is cached only after a valid reply, whose first argument is the capability list.
    m_markup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    co_return *m_markup;
}

QCoro::Task<> FreedesktopNotifications::deliver() {
    QPointer<FreedesktopNotifications> self(this);
    while (self && m_pending) {
        const bool markup = co_await readsMarkup();
        if (!self)
            co_return;
        // The message is taken after the capability query, so one replaced in the meantime is the
        // one sent.
        const QString message = *std::exchange(m_pending, std::nullopt);
        QDBusMessage request =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvel"));
        // Notify's arguments in order: app name, the id to replace (the last one returned), icon,
        // summary, body, no actions, hints, and -1 for the server's default expiry.
        request << kAppName << m_lastId << kIcon << kAppName << bodyText(message, markup) << QStringList()
                << hints << qint32(-1);
        const QDBusMessage reply = co_await qCoro(m_bus.asyncCall(request, m_timeoutMs)).waitForFinished();
        if (!self)
            co_return;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            m_lastId = reply.arguments().constFirst().toUInt();
            m_failureLogged = false;
        } else if (!m_failureLogged) {
            m_failureLogged = true;
            log().warning(QStringLiteral("no notification service answered (%1); failures are shown in the "
                                         "tray only")
                              .arg(reply.errorName()));
        }
    }
    // This is skipped when the object is gone, since writing a member then would touch freed
    // memory.
    if (self)
        m_sending = false;
}

} // namespace quorvel
