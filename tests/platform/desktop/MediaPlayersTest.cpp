// MPRIS players on a private bus, paused and resumed through SystemAudioController.
#include "DesktopFixtures.h"

#include "platform/desktop/MprisMediaPlayers.h"
#include "system/SystemAudioController.h"

#include <QCoro/QCoroTask>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// SetUp starts a separate dbus-daemon for each test; players are launched with its environment, so
// they register only on that bus.
class MediaPlayersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.start()); }

    FixtureProcess& startPlayer(const QString& name, const QString& status, bool hang = false) {
        // Each player is kept in a unique_ptr, so the returned references stay valid as the vector
        // grows.
        auto& player = m_players.emplace_back(std::make_unique<FixtureProcess>());
        QStringList args{name, status};
        if (hang)
            args << QStringLiteral("--hang");
        EXPECT_TRUE(player->start(fixtureProgram(QStringLiteral("quorvel_test_mpris_player")), args,
                                  m_bus.environment()));
        // Returns only once the fixture prints READY, so the tests rely on that line being printed
        // after the player is set up.
        EXPECT_TRUE(player->waitForLine("READY"));
        return *player;
    }

    static QString mpris(const QString& name) { return QStringLiteral("org.mpris.MediaPlayer2.") + name; }

    PrivateBus m_bus;
    std::vector<std::unique_ptr<FixtureProcess>> m_players;
};

TEST_F(MediaPlayersTest, PausesExactlyThePlayingPlayersAndResumesExactlyThose) {
    FixtureProcess& music = startPlayer(QStringLiteral("music"), QStringLiteral("Playing"));
    FixtureProcess& podcast = startPlayer(QStringLiteral("podcast"), QStringLiteral("Paused"));
    FixtureProcess& video = startPlayer(QStringLiteral("video"), QStringLiteral("Stopped"));
    FixtureProcess& radio = startPlayer(QStringLiteral("radio"), QStringLiteral("Playing"));

    MprisMediaPlayers players(m_bus.connect(QStringLiteral("players")));
    // Waits for the initial scan before reading any player state.
    QCoro::waitFor(players.ready());
    EXPECT_EQ(players.playingPlayers(),
              (QStringList{mpris(QStringLiteral("music")), mpris(QStringLiteral("radio"))}));

    SystemAudioController audio(&players);
    EXPECT_TRUE(audio.isMediaCurrentlyPlaying());
    QCoro::waitFor(audio.pauseMedia());
    EXPECT_TRUE(audio.didPauseMedia());
    // waitForLine consumes each STATUS line, so the calls after resume wait for new lines rather
    // than finding these again.
    EXPECT_EQ(music.waitForLine("STATUS"), QByteArray("Paused"));
    EXPECT_EQ(radio.waitForLine("STATUS"), QByteArray("Paused"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !audio.isMediaCurrentlyPlaying(); }, 5000));

    QCoro::waitFor(audio.resumeMedia());
    EXPECT_FALSE(audio.didPauseMedia());
    EXPECT_EQ(music.waitForLine("STATUS"), QByteArray("Playing"));
    EXPECT_EQ(radio.waitForLine("STATUS"), QByteArray("Playing"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return players.playingPlayers().size() == 2; }, 5000));
    // The players that were not playing were never told anything.
    EXPECT_FALSE(podcast.lastLine("STATUS"));
    EXPECT_FALSE(video.lastLine("STATUS"));
}

TEST_F(MediaPlayersTest, FollowsPlayersThatAppearChangeAndVanish) {
    MprisMediaPlayers players(m_bus.connect(QStringLiteral("players")));
    QCoro::waitFor(players.ready());
    SystemAudioController audio(&players);
    EXPECT_FALSE(audio.isMediaCurrentlyPlaying());

    FixtureProcess& late = startPlayer(QStringLiteral("late"), QStringLiteral("Paused"));
    // A player that appears after ready() is still picked up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return players.playbackStatus(mpris(QStringLiteral("late"))) == "Paused"; }, 5000));
    EXPECT_FALSE(audio.isMediaCurrentlyPlaying());

    // A status the player announces itself (the user pressed play in it).
    QDBusConnection control = m_bus.connect(QStringLiteral("control"));
    // Play comes from a separate connection, not through MprisMediaPlayers, so the change can only
    // reach it from the player itself.
    control.call(QDBusMessage::createMethodCall(
        mpris(QStringLiteral("late")), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Play")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio.isMediaCurrentlyPlaying(); }, 5000));

    late.kill();
    // Killing the player takes its bus name away, and it leaves both the playing list and the
    // status lookup.
    EXPECT_TRUE(QTest::qWaitFor([&] { return players.playingPlayers().isEmpty(); }, 5000));
    EXPECT_TRUE(players.playbackStatus(mpris(QStringLiteral("late"))).isEmpty());
}

TEST_F(MediaPlayersTest, PlayersThatVanishOrHangEndTheCallsWithinTheBound) {
    FixtureProcess& gone = startPlayer(QStringLiteral("gone"), QStringLiteral("Playing"));
    startPlayer(QStringLiteral("stuck"), QStringLiteral("Playing"), /*hang=*/true);
    // Each call to a player is limited to 500 ms.
    MprisMediaPlayers players(m_bus.connect(QStringLiteral("players")), std::chrono::milliseconds(500));
    QCoro::waitFor(players.ready());
    SystemAudioController audio(&players);

    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor(audio.pauseMedia());
    // The limit is 5 s against a 500 ms per-call bound, so a call that waited for the stuck player
    // without limit would fail here.
    EXPECT_LT(elapsed.elapsed(), 5000); // the stuck player's Pause never answers
    // Both players count as paused, even the one whose Pause got no answer.
    EXPECT_EQ(audio.pausedPlayers().size(), 2);

    gone.kill();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return players.playbackStatus(mpris(QStringLiteral("gone"))).isEmpty(); }, 5000));
    QCoro::waitFor(audio.resumeMedia()); // nothing left to resume: the stuck one never reported a pause
    EXPECT_FALSE(audio.didPauseMedia());
}

} // namespace
