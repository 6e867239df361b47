#pragma once

#include "platform/desktop/MediaPlayers.h"

#include "base/ResumeOnce.h"

#include <QDBusConnection>
#include <QMap>

#include <chrono>

class QDBusMessage;

namespace quorvel {

/// MediaPlayers over MPRIS on a D-Bus connection (the session bus in the application): every
/// `org.mpris.MediaPlayer2.*` name is followed through NameOwnerChanged, its PlaybackStatus
/// through PropertiesChanged. Every call is asynchronous (a blocking call would freeze the
/// application on a player that hangs) and bounded by `callTimeout`.
class MprisMediaPlayers final : public MediaPlayers {
    Q_OBJECT
public:
    explicit MprisMediaPlayers(QDBusConnection bus = QDBusConnection::sessionBus(),
                               std::chrono::milliseconds callTimeout = std::chrono::milliseconds(1000),
                               QObject* parent = nullptr);
    ~MprisMediaPlayers() override;

    /// Completes once the players present at construction have been listed and asked for their
    /// status (tests and start-up code that want a settled view await it).
    QCoro::Task<> ready();

    QStringList playingPlayers() const override;
    QString playbackStatus(const QString& player) const override;
    QCoro::Task<> pause(QStringList players) override;
    QCoro::Task<> play(QStringList players) override;

private Q_SLOTS:
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated, const QDBusMessage& message);

private:
    struct Player {
        QString owner;
        QString status;
    };

    QCoro::Task<> discover();
    QCoro::Task<> fetchStatus(QString name);
    QCoro::Task<> callAll(QStringList players, QString method);
    void setStatus(const QString& name, const QString& status);

    QDBusConnection m_bus;
    int m_timeoutMs;
    QMap<QString, Player> m_players;
    ResumeOnce<bool> m_discovered;
};

} // namespace quorvel
