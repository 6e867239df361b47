// The realtime engine fed by the recorder on the real capture path: PulseAudio's virtual
// microphone, the libpulse capture thread, the 24 kHz converter and the socket to FakeCloud.

#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/engines/RealtimeTestSupport.h"
#include "support/AwaitTask.h"
#include "support/SignalEnvelope.h"
#include "support/VirtualMicrophone.h"

#include <cmath>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

// Drives the whole capture chain: each recorder buffer is forwarded to the engine as it arrives,
// then the streamed PCM is compared with the played speech in length and in shape.
TEST_F(RealtimeEngineTest, StreamsTheMicrophoneWhileItIsRecorded) {
    VirtualMicrophone mic;
    // Skips, with the helper's reason, when no virtual microphone can be set up.
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    const int rate = mic.format().sampleRate;
    const std::vector<std::int16_t> speech =
        mic.speech(QStringLiteral("the quick brown fox jumps over the lazy dog"), 150);
    // More samples than one second at the microphone's rate, which rules out an empty synthesis.
    ASSERT_GT(speech.size(), std::size_t(rate)) << "espeak-ng or sox failed";

    auto& e = makeEngine();
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    AudioRecorder recorder(defaultAudioInputFactory(), &Clock::system(), &audit, {dir.path(), dir.path()});
    test::awaitTask(recorder.startRecording());
    ASSERT_NE(recorder.audioEngine(), nullptr);
    recorder.setOnBuffer([&](const AudioBuffer& buffer) { e.appendAudio(buffer); });
    FakeWebSocketConnection& connection = startReady(e);

    mic.playSilence(300ms);
    mic.play(speech);
    mic.playSilence(300ms);
    // Waits up to 15 s for playback to drain; the extra 200 ms lets the last captured buffers
    // reach the engine.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return mic.waitUntilPlayed(0ms); }, 15000));
    QTest::qWait(200);

    // Audio streams while the user speaks, not only at the end.
    const qsizetype streamedBeforeRelease = appended(connection).size();
    EXPECT_GT(streamedBeforeRelease, 10);

    auto finalized =
        run(e.finalizeStreamingTranscription(RealtimeTranscriptionEngine::AfterCommit::stopAudio));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !connection.framesOfType(kCommitType).isEmpty(); }));
    QTest::qWait(300); // the microphone runs on after the release
    ASSERT_TRUE(recorder.stopRecording());

    const QList<QByteArray> chunks = appended(connection);
    QByteArray pcm;
    // Every chunk but the last must hold at least 4800 bytes, the engine's target size; the last
    // may be a shorter remainder sent at the commit.
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i + 1 < chunks.size()) {
            EXPECT_GE(chunks.at(i).size(), 4800);
        }
        pcm += chunks.at(i);
    }
    EXPECT_EQ(types(connection).last(), kCommitType) << "nothing is sent after the commit";

    // Expected seconds are the speech plus two 300 ms silences; streamed seconds are bytes / 2 per
    // 16-bit sample / 24000 Hz, e.g. 96000 bytes is 2.0 s. Up to 1 s extra is allowed because the
    // microphone keeps running until stopRecording.
    const double played = double(speech.size()) / rate + 0.6;
    const double streamed = double(pcm.size()) / 2 / 24'000;
    EXPECT_GT(streamed, played - 0.1);
    EXPECT_LT(streamed, played + 1.0);

    std::vector<float> sent;
    for (qint16 sample : samplesOf(pcm))
        sent.push_back(float(sample) / 32768.0f);
    std::vector<float> fed;
    for (std::int16_t sample : speech)
        fed.push_back(float(sample) / 32768.0f);
    // Amplitude envelopes are compared rather than samples, since the two streams have different
    // rates; the best correlation over the allowed delays must exceed 0.95.
    EXPECT_GT(bestDelayedCorrelation(envelope(fed, rate), envelope(sent, 24'000), 25), 0.95)
        << "the streamed audio does not follow the speech";

    connection.sendText(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                    {"transcript", "the quick brown fox"}});
    ASSERT_TRUE(finishes(finalized));
    EXPECT_EQ(finalized->text, "the quick brown fox");
    recorder.discardRecording();
}
