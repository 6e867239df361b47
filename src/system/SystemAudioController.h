#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace quorvel {

class MediaPlayers;

/// Pauses the media players that are playing while the user dictates, and resumes exactly those
/// afterwards; a player that was paused or stopped before is never started.
///
///     if (pauseSetting && audio.isMediaCurrentlyPlaying()) co_await audio.pauseMedia();
///     ...
///     if (audio.didPauseMedia()) co_await audio.resumeMedia();
///
/// Main thread. `players` must outlive the controller.
class SystemAudioController : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioController(MediaPlayers* players, QObject* parent = nullptr);

    /// Some player's last reported state is playing.
    bool isMediaCurrentlyPlaying() const;
    /// `pauseMedia()` paused players that `resumeMedia()` has not resumed yet.
    bool didPauseMedia() const { return !m_pausedPlayers.isEmpty(); }
    QStringList pausedPlayers() const { return m_pausedPlayers; }

    /// Pauses every playing player and remembers them (at once; the calls complete later).
    QCoro::Task<> pauseMedia();
    /// Resumes the remembered players that are still paused, and forgets them (at once).
    QCoro::Task<> resumeMedia();

private:
    MediaPlayers* m_players;
    QStringList m_pausedPlayers;
};

} // namespace quorvel
