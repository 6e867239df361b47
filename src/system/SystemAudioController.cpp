#include "system/SystemAudioController.h"

#include "platform/desktop/MediaPlayers.h"

namespace quorvel {

SystemAudioController::SystemAudioController(MediaPlayers* players, QObject* parent)
    : QObject(parent)
    , m_players(players) {}

bool SystemAudioController::isMediaCurrentlyPlaying() const {
    return m_players && !m_players->playingPlayers().isEmpty();
}

QCoro::Task<> SystemAudioController::pauseMedia() {
    if (!m_players)
        co_return;
    QStringList playing = m_players->playingPlayers();
    for (const QString& player : playing) {
        if (!m_pausedPlayers.contains(player))
            m_pausedPlayers.append(player);
    }
    if (!playing.isEmpty())
        co_await m_players->pause(std::move(playing));
}

QCoro::Task<> SystemAudioController::resumeMedia() {
    if (!m_players)
        co_return;
    QStringList resume;
    // A player the user stopped, or started again, meanwhile is left as the user left it.
    for (const QString& player : std::exchange(m_pausedPlayers, {})) {
        if (m_players->playbackStatus(player) == QLatin1String("Paused"))
            resume.append(player);
    }
    if (!resume.isEmpty())
        co_await m_players->play(std::move(resume));
}

} // namespace quorvel
