/*
 * Keeps a map from each org.mpris.MediaPlayer2.* bus name to its owner's unique name and last
 * PlaybackStatus, and sends Play or Pause to players over MPRIS. The constructor subscribes to
 * NameOwnerChanged and PropertiesChanged, then starts discover(), which lists the bus names,
 * fetches each player's status and resolves m_discovered for ready(). After that, NameOwnerChanged
 * adds or drops entries and refetches status, and PropertiesChanged updates it. setStatus emits
 * playbackChanged on each real change. Every coroutine checks a QPointer after each await, because
 * the object may be destroyed while a call is pending.
 */
#include "platform/desktop/MprisMediaPlayers.h"

#include "base/ComponentLog.h"
#include "base/Spawn.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

#include <vector>

namespace quorvel {

namespace {
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBus = QStringLiteral("org.freedesktop.DBus");

const ComponentLog& log() {
    static const ComponentLog instance("media", "MediaPlayers: ");
    return instance;
}
} // namespace

MprisMediaPlayers::MprisMediaPlayers(QDBusConnection bus, std::chrono::milliseconds callTimeout,
                                     QObject* parent)
    : MediaPlayers(parent)
    , m_bus(std::move(bus))
    , m_timeoutMs(static_cast<int>(callTimeout.count())) {
    // Without a connection m_discovered is resolved at once, so ready() still completes and the
    // map simply stays empty.
    if (!m_bus.isConnected()) {
        log().info(QStringLiteral("No session bus; media players are not followed"));
        m_discovered.resolve(true);
        return;
    }
    // PropertiesChanged is matched on the MPRIS path from any sender (empty service);
    // onPropertiesChanged then picks the player by the sender's unique name.
    m_bus.connect(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus, QStringLiteral("NameOwnerChanged"),
                  this, SLOT(onNameOwnerChanged(QString, QString, QString)));
    m_bus.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    QPointer<MprisMediaPlayers> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->discover();
        },
        QStringLiteral("MPRIS discovery"));
}

MprisMediaPlayers::~MprisMediaPlayers() = default;

// Completes once m_discovered is resolved, either at the end of discover() or in the constructor
// when there is no bus.
QCoro::Task<> MprisMediaPlayers::ready() {
    ResumeOnce<bool> discovered = m_discovered;
    co_await discovered;
}

QStringList MprisMediaPlayers::playingPlayers() const {
    QStringList out;
    // QMap iterates in key order, which gives the name order that playingPlayers promises.
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        if (it->status == QLatin1String("Playing"))
            out.append(it.key());
    }
    return out;
}

QString MprisMediaPlayers::playbackStatus(const QString& player) const {
    // An unknown player yields a default Player, whose status is empty.
    return m_players.value(player).status;
}

QCoro::Task<> MprisMediaPlayers::discover() {
    QPointer<MprisMediaPlayers> self(this);
    const QDBusMessage request = QDBusMessage::createMethodCall(kBus, QStringLiteral("/org/freedesktop/DBus"),
                                                                kBus, QStringLiteral("ListNames"));
    const QDBusMessage reply = co_await qCoro(m_bus.asyncCall(request, m_timeoutMs)).waitForFinished();
    if (!self)
        co_return;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        std::vector<QCoro::Task<>> fetches;
        for (const QString& name : reply.arguments().constFirst().toStringList()) {
            // Each entry is inserted with an empty owner before its fetch starts, so fetchStatus
            // finds it and a later NameOwnerChanged for the same name overwrites it.
            if (name.startsWith(kPrefix) && !m_players.contains(name)) {
                m_players.insert(name, Player{});
                fetches.push_back(fetchStatus(name));
            }
        }
        // All fetches are created first, then awaited in turn; the view is settled only after the
        // last one.
        for (auto& fetch : fetches)
            co_await fetch;
        if (!self)
            co_return;
    } else {
        // A failed listing still falls through to resolve m_discovered, so ready() never waits
        // forever.
        log().warning(QStringLiteral("Listing the bus names failed: %1").arg(reply.errorMessage()));
    }
    m_discovered.resolve(true);
}

QCoro::Task<> MprisMediaPlayers::fetchStatus(QString name) {
    QPointer<MprisMediaPlayers> self(this);
    QDBusMessage request = QDBusMessage::createMethodCall(name, kPath, kProperties, QStringLiteral("Get"));
    request << kPlayerInterface << QStringLiteral("PlaybackStatus");
    const QDBusMessage reply = co_await qCoro(m_bus.asyncCall(request, m_timeoutMs)).waitForFinished();
    // A player removed by NameOwnerChanged while the Get was pending is not brought back.
    if (!self || !m_players.contains(name))
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    // The reply comes from the player's unique name, which its PropertiesChanged signals carry.
    m_players[name].owner = reply.service();
    // Get returns the value wrapped in a D-Bus variant, so it is unwrapped twice before becoming a
    // string.
    setStatus(name, qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString());
}

void MprisMediaPlayers::setStatus(const QString& name, const QString& status) {
    auto it = m_players.find(name);
    // A repeated status or an unknown name changes nothing and emits no signal.
    if (it == m_players.end() || it->status == status)
        return;
    it->status = status;
    Q_EMIT playbackChanged();
}

void MprisMediaPlayers::onNameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    if (!name.startsWith(kPrefix))
        return;
    // An empty new owner means the name was released; a player already absent emits nothing.
    if (newOwner.isEmpty()) {
        if (m_players.remove(name) > 0)
            Q_EMIT playbackChanged();
        return;
    }
    // A new or changed owner resets the status to empty, so the player is not counted as playing
    // until its fetch answers.
    m_players[name] = Player{newOwner, QString()};
    spawnNow(
        [self = QPointer<MprisMediaPlayers>(this), name]() -> QCoro::Task<> {
            if (self)
                co_await self->fetchStatus(name);
        },
        QStringLiteral("MPRIS status"));
}

void MprisMediaPlayers::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated, const QDBusMessage& message) {
    if (interface != kPlayerInterface)
        return;
    const QString sender = message.service();
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        // Entries found by discover() have an empty owner until their fetch answers, so their
        // signals are ignored until then.
        if (it->owner != sender)
            continue;
        const QString name = it.key();
        if (changed.contains(QStringLiteral("PlaybackStatus"))) {
            setStatus(name, changed.value(QStringLiteral("PlaybackStatus")).toString());
        } else if (invalidated.contains(QStringLiteral("PlaybackStatus"))) {
            spawnNow(
                [self = QPointer<MprisMediaPlayers>(this), name]() -> QCoro::Task<> {
                    if (self)
                        co_await self->fetchStatus(name);
                },
                QStringLiteral("MPRIS status"));
        }
        // Only the first player owned by the sender is handled.
        return;
    }
}

// Each call is made in a statement of its own: g++ 12 may destroy the by-value arguments built
// inside a co_await expression twice.
QCoro::Task<> MprisMediaPlayers::pause(QStringList players) {
    auto calling = callAll(std::move(players), QStringLiteral("Pause"));
    co_await std::move(calling);
}

QCoro::Task<> MprisMediaPlayers::play(QStringList players) {
    auto calling = callAll(std::move(players), QStringLiteral("Play"));
    co_await std::move(calling);
}

QCoro::Task<> MprisMediaPlayers::callAll(QStringList players, QString method) {
    // Sent to the unique name known for the player, so a new owner of the same name (another
    // instance started meanwhile) is never told to play.
    std::vector<QDBusPendingCall> calls;
    for (const QString& name : players) {
        const auto it = m_players.constFind(name);
        if (it == m_players.cend())
            continue;
        // An empty owner (status not yet fetched) falls back to the well-known name.
        const QString destination = it->owner.isEmpty() ? name : it->owner;
        calls.push_back(m_bus.asyncCall(
            QDBusMessage::createMethodCall(destination, kPath, kPlayerInterface, method), m_timeoutMs));
    }
    // Every call is sent before any is awaited, so several players time out together rather than
    // one after another.
    for (QDBusPendingCall& call : calls) {
        const QDBusMessage reply = co_await qCoro(call).waitForFinished();
        // A timeout also comes back as an error message and is logged the same way; names missing
        // from the map were skipped silently.
        if (reply.type() == QDBusMessage::ErrorMessage)
            log().info(QStringLiteral("%1 failed: %2").arg(method, reply.errorName()));
    }
}

} // namespace quorvel
