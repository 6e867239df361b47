#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace quorvel {

/// The media players of the session and their playback state, as they last reported it.
///
/// Players are named by their bus name ("org.mpris.MediaPlayer2.vlc"). Main thread. Calls to a
/// player that has gone or does not answer end within the backend's call bound, silently.
class MediaPlayers : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayers() override = default;

    /// Players whose last reported status is "Playing", in name order.
    virtual QStringList playingPlayers() const = 0;
    /// The last reported status ("Playing", "Paused", "Stopped"); empty for an unknown player.
    virtual QString playbackStatus(const QString& player) const = 0;

    /// Asks each player to pause; completes when every one has answered or timed out.
    virtual QCoro::Task<> pause(QStringList players) = 0;
    /// Asks each player to play; completes when every one has answered or timed out.
    virtual QCoro::Task<> play(QStringList players) = 0;

Q_SIGNALS:
    /// A player appeared, vanished or reported a new status.
    void playbackChanged();
};

} // namespace quorvel
