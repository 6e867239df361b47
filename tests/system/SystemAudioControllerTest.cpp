/*
 * Tests the pausing and resuming of media players on a virtual clock, with players whose Pause
 * calls end only when the test resolves pauseAnswered. The controller gets a 20 ms bound:
 * pauseMedia ends when the players answer or when the bound runs out. resumeMedia waits for a
 * Pause still under way before it sends Play. The tests expect no Play for a player the user
 * stopped or one that is gone.
 */
#include "system/SystemAudioController.h"

#include "platform/desktop/MediaPlayers.h"
#include "support/VirtualClock.h"

#include "base/ResumeOnce.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Players whose Pause calls end only when the test says so, and whose reported status changes
// only when the test says so (a real player announces its new status after its own delay).
class SlowPlayers final : public MediaPlayers {
public:
    // Maps each player to its reported status; only "Playing" counts in playingPlayers.
    QMap<QString, QString> status;
    QStringList calls;
    // Resolving it ends a pause awaiting it; resolved beforehand, it lets a pause end at once.
    ResumeOnce<bool> pauseAnswered;

    QStringList playingPlayers() const override {
        QStringList playing;
        for (auto it = status.cbegin(); it != status.cend(); ++it) {
            if (it.value() == QLatin1String("Playing"))
                playing << it.key();
        }
        return playing;
    }
    QString playbackStatus(const QString& player) const override { return status.value(player); }
    QCoro::Task<> pause(QStringList players) override {
        calls << QStringLiteral("pause ") + players.join(QLatin1Char(','));
        const ResumeOnce<bool> answered = pauseAnswered;
        co_await answered;
    }
    QCoro::Task<> play(QStringList players) override {
        calls << QStringLiteral("play ") + players.join(QLatin1Char(','));
        co_return;
    }
};

struct Done {
    bool value = false;
};

QCoro::Task<> markDone(QCoro::Task<> work, std::shared_ptr<Done> done) {
    co_await std::move(work);
    done->value = true;
}

// Starts the task and returns a flag set when the task ends; the shared pointer keeps the flag
// alive after the test drops the task.
std::shared_ptr<Done> run(QCoro::Task<> work) {
    auto done = std::make_shared<Done>();
    markDone(std::move(work), done);
    return done;
}

class SystemAudioControllerTest : public ::testing::Test {
protected:
    // Both players play before each test, so a pause names both.
    SystemAudioControllerTest() { players.status = {{"music", "Playing"}, {"radio", "Playing"}}; }
    VirtualClock clock;
    SlowPlayers players;
    SystemAudioController audio{&players, &clock, 20ms};
};

TEST_F(SystemAudioControllerTest, AHungPlayerHoldsThePauseOnlyForTheStartBound) {
    auto paused = run(audio.pauseMedia());
    EXPECT_FALSE(paused->value);
    // The Pause hangs, so only the 20 ms bound ends pauseMedia: not at 19 ms, and exactly at 20
    // ms, with both players recorded as paused.
    clock.advance(19ms);
    EXPECT_FALSE(paused->value);
    clock.advance(1ms);
    EXPECT_TRUE(paused->value);
    EXPECT_EQ(audio.pausedPlayers(), (QStringList{"music", "radio"}));
    EXPECT_EQ(players.calls, QStringList{"pause music,radio"});
    // Lets the pending Pause coroutine finish before the fixture goes.
    players.pauseAnswered.resolve(true); // the pause still under way ends with the test
}

TEST_F(SystemAudioControllerTest, APlayerThatAnswersAtOnceEndsThePauseAtOnce) {
    players.pauseAnswered.resolve(true);
    auto paused = run(audio.pauseMedia());
    EXPECT_TRUE(paused->value);
    // An answer at once leaves no timer waiting on the clock.
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST_F(SystemAudioControllerTest, AQuickTapResumesOnlyAfterThePauseEndedAndNeverLeavesAPlayerPaused) {
    run(audio.pauseMedia());
    clock.advance(20ms);
    // The resume starts while the Pause still hangs; didPauseMedia is already false, yet no Play
    // goes out.
    auto resumed = run(audio.resumeMedia());
    EXPECT_FALSE(audio.didPauseMedia());
    EXPECT_EQ(players.calls, QStringList{"pause music,radio"}); // no Play before the Pause ended

    // The Pause ends; "music" has announced it, "radio" not yet, and the user stopped nothing.
    players.status["music"] = QStringLiteral("Paused");
    players.pauseAnswered.resolve(true);
    EXPECT_TRUE(resumed->value);
    // Both players get Play, radio too, though it still reports Playing.
    EXPECT_EQ(players.calls, (QStringList{"pause music,radio", "play music,radio"}));
}

TEST_F(SystemAudioControllerTest, APlayerTheUserStoppedOrThatVanishedStaysAlone) {
    players.pauseAnswered.resolve(true);
    run(audio.pauseMedia());
    players.status["music"] = QStringLiteral("Stopped");
    players.status.remove(QStringLiteral("radio"));
    run(audio.resumeMedia());
    EXPECT_EQ(players.calls, QStringList{"pause music,radio"});
}

} // namespace
