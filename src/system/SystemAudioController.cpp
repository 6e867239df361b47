#include "system/SystemAudioController.h"

#include "platform/desktop/MediaPlayers.h"

#include "base/Spawn.h"

#include <QPointer>

namespace quorvel {

SystemAudioController::SystemAudioController(MediaPlayers* players, Clock* clock,
                                             std::chrono::milliseconds startBound, QObject* parent)
    : QObject(parent)
    , m_players(players)
    , m_clock(clock)
    , m_startBound(startBound) {}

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
    if (playing.isEmpty())
        co_return;

    // The calls run on their own; whoever comes first, their end or the bound, lets us go on.
    ResumeOnce<bool> previous;
    if (m_pauseUnderWay)
        previous = *m_pauseUnderWay;
    else
        previous.resolve(true);
    ResumeOnce<bool> ended;
    ResumeOnce<bool> first;
    m_pauseUnderWay = ended;
    spawnNow(
        [players = QPointer<MediaPlayers>(m_players), playing, previous, ended,
         first]() mutable -> QCoro::Task<> {
            // Pauses run in order, so the latest one's end means every earlier one's too.
            if (!previous.isSettled())
                co_await previous;
            if (players)
                co_await players->pause(std::move(playing));
            ended.resolve(true);
            first.resolve(true);
        },
        QStringLiteral("SystemAudioController pause"));
    Clock* clock = m_clock;
    const Clock::CallId bound = clock->callAfter(m_startBound, [first]() mutable { first.resolve(false); });
    co_await first;
    clock->cancelCall(bound);
}

QCoro::Task<> SystemAudioController::resumeMedia() {
    if (!m_players)
        co_return;
    const QStringList paused = std::exchange(m_pausedPlayers, {});
    if (paused.isEmpty())
        co_return;
    QPointer<MediaPlayers> players(m_players);
    // Resuming before the player has taken the pause would leave it paused after the dictation.
    if (m_pauseUnderWay && !m_pauseUnderWay->isSettled()) {
        const ResumeOnce<bool> pausing = *m_pauseUnderWay;
        co_await pausing;
    }
    if (!players)
        co_return;
    QStringList resume;
    // A player the user stopped meanwhile, or that has gone, is left alone. One still reported as
    // playing may not have announced our pause yet; telling it to play is harmless otherwise.
    for (const QString& player : paused) {
        const QString status = players->playbackStatus(player);
        if (status == QLatin1String("Paused") || status == QLatin1String("Playing"))
            resume.append(player);
    }
    if (!resume.isEmpty())
        co_await players->play(std::move(resume));
}

} // namespace quorvel
