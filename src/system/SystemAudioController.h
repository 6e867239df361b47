#pragma once

#include "base/Clock.h"
#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvel {

class MediaPlayers;

/// Pauses the media players that are playing while the user dictates, and resumes exactly those
/// afterwards; a player that was paused or stopped before is never started.
///
///     if (pauseSetting && audio.isMediaCurrentlyPlaying()) co_await audio.pauseMedia();
///     ...
///     if (audio.didPauseMedia()) co_await audio.resumeMedia();
///
/// A pause goes on beside what follows it: `pauseMedia()` returns once the players answered or
/// `startBound` passed, so a slow or hung player never delays the recording. A resume first waits
/// for a pause still under way, so a quick tap never leaves a player paused.
///
/// Main thread. `players` and `clock` must outlive the controller.
class SystemAudioController : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioController(MediaPlayers* players, Clock* clock = &Clock::system(),
                                   std::chrono::milliseconds startBound = std::chrono::milliseconds(20),
                                   QObject* parent = nullptr);

    /// Some player's last reported state is playing.
    bool isMediaCurrentlyPlaying() const;
    /// `pauseMedia()` paused players that `resumeMedia()` has not resumed yet.
    bool didPauseMedia() const { return !m_pausedPlayers.isEmpty(); }
    QStringList pausedPlayers() const { return m_pausedPlayers; }

    /// Pauses every playing player and remembers them (at once). Completes when the players
    /// have answered or `startBound` has passed, whichever is first.
    QCoro::Task<> pauseMedia();
    /// Forgets the remembered players (at once) and resumes them once any pause still under way
    /// has ended; a player the user stopped meanwhile stays stopped.
    QCoro::Task<> resumeMedia();

private:
    MediaPlayers* m_players;
    Clock* m_clock;
    std::chrono::milliseconds m_startBound;
    QStringList m_pausedPlayers;
    /// Settled when the latest pause's calls have all ended.
    std::optional<ResumeOnce<bool>> m_pauseUnderWay;
};

} // namespace quorvel
