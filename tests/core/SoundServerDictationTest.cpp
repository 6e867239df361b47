// Dictations on the desktop session's sound server when it fails the user: no microphone at all,
// a server that hangs, a server that dies during a hold. The recorder and its input are the
// application's own (libpulse on the capture thread); the cloud is FakeCloud.

#include "core/LongDictationFixture.h"
#include "support/HangingSoundServer.h"
#include "support/SessionSoundServer.h"
#include "support/SessionSources.h"
#include "support/VirtualMicrophone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class SoundServerDictationTest : public LongDictationFixture {
public:
    bool usesRealTime() const override { return true; }

    void SetUp() override {
        if (!m_mic.isAvailable())
            GTEST_SKIP() << m_mic.unavailableReason().toStdString();
        if (!m_server.isAvailable())
            GTEST_SKIP() << m_server.unavailableReason().toStdString();
        LongDictationFixture::SetUp();
        defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
        // The cloud preference opens no stream, so nothing but the press asks the sound server.
        makeState(TranscriptionEnginePreference::cloud);
    }

    QStringList recordingFiles() const {
        return QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files);
    }

    VirtualMicrophone m_mic;
    SessionSoundServer m_server;
};

} // namespace

// Without a microphone the server's default source is the speaker's monitor: what the computer
// plays (the other side of a call) must never be taken for the user's words.
TEST_F(SoundServerDictationTest, WithoutAMicrophoneAPressRecordsNothing) {
    SessionSources sources;
    ASSERT_TRUE(sources.unplugMicrophone());
    QProcess player;
    player.setStandardInputFile(QStringLiteral("/dev/urandom"));
    player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                           QStringLiteral("--device=quorvel_speaker")});
    ASSERT_TRUE(player.waitForStarted(5000));

    press();
    ASSERT_TRUE(waitUntil([this] { return isIdle() && !recorder->isStarting(); }, 5s));
    release();
    waitUntil([] { return false; }, 300ms);
    player.kill();
    player.waitForFinished(5000);

    EXPECT_EQ(state->errorMessage(),
              QStringLiteral("Failed to start recording: No audio input device is available. Please connect "
                             "a microphone and try again."));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(keys.pasted.isEmpty());
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_FALSE(indicator.shown);
}

// A hung server (stopped with SIGSTOP) never freezes the program: the press shows its state at
// once, and the start ends within its bound with a message that names the sound server.
TEST_F(SoundServerDictationTest, AHungServerNeitherFreezesThePressNorHoldsItOpen) {
    ASSERT_TRUE(m_server.freeze());
    QElapsedTimer pressed;
    pressed.start();
    press();
    EXPECT_TRUE(QTest::qWaitFor([this] { return indicator.shown; }, 100));
    const qint64 shownAfter = pressed.elapsed();
    EXPECT_LT(shownAfter, 100) << "the press held the main thread";
    ASSERT_FALSE(indicator.shows.isEmpty());
    EXPECT_EQ(indicator.shows.last().state, RecordingState::recording);

    // The event loop keeps turning meanwhile.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(20);
    ASSERT_TRUE(waitUntil([this] { return isIdle(); }, 5s));
    const qint64 failedAfter = pressed.elapsed();
    ticker.stop();
    EXPECT_LE(failedAfter, 3500);
    EXPECT_GT(turns, int(failedAfter / 20 / 2)) << "the main thread was held";
    const QString message = state->errorMessage().value_or(QString());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to start recording: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("sound server"))) << message.toStdString();
    EXPECT_FALSE(indicator.shown);

    ASSERT_TRUE(m_server.thaw());
    // Whatever opened once the server answered again was closed and dropped.
    waitUntil([] { return false; }, 1s);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_EQ(uploads(), 0);
}

// A server that answers the connection's handshake and then hangs: the press fails naming the
// sound server, never sending the user to look for a microphone that is there.
TEST_F(SoundServerDictationTest, AServerThatHangsAfterTheHandshakeIsNamedNotTakenForNoMicrophone) {
    HangingSoundServer hung(HangingSoundServer::Hang::afterHandshake);
    ASSERT_TRUE(hung.isListening()) << hung.unavailableReason().toStdString();
    press();
    ASSERT_TRUE(waitUntil([this] { return state->errorMessage().has_value(); }, 5s));
    release();
    ASSERT_TRUE(waitUntil([this] { return isIdle() && !recorder->isStarting(); }, 5s));

    const QString message = state->errorMessage().value_or(QString());
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Failed to start recording: The sound server (PulseAudio)")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("connect a microphone"))) << message.toStdString();
    EXPECT_GE(hung.connections(), 1) << "the press never reached the hung server";
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_EQ(uploads(), 0);
}

// The sound server dies during a hold: what was recorded until then is transcribed and typed, as
// after a release, and the user is told why the recording stopped.
TEST_F(SoundServerDictationTest, AServerThatDiesDuringAHoldEndsItAsAReleaseWould) {
    uploadAnswers = {QStringLiteral("words before the server went")};
    press();
    ASSERT_TRUE(waitUntil([this] { return recorder->isRecording(); }, 5s));
    m_mic.play(std::vector<std::int16_t>(std::size_t(m_mic.format().sampleRate) * m_mic.format().channelCount,
                                         4096));
    ASSERT_TRUE(waitUntil([this] { return m_mic.waitUntilPlayed(0ms); }, 5s));
    waitUntil([] { return false; }, 200ms);
    m_mic.clearQueue();
    ASSERT_TRUE(m_server.stop());
    ASSERT_TRUE(waitUntil([this] { return isIdle() && !indicator.shown; }, 10s));

    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(keys.pasted, QStringList{"words before the server went"});
    const QString message = state->errorMessage().value_or(QString());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Recording stopped: the sound server went away")))
        << message.toStdString();
    release();
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(uploads(), 1);
    EXPECT_TRUE(recordingFiles().isEmpty());
}
