// The recorder on the real capture path: PulseAudio's virtual microphone, libpulse on the
// capture thread, the AAC writer, and the file decoded again with FFmpeg.
#include "speech/audio/AudioRecorder.h"

#include "platform/audio/AudioFileReader.h"
#include "privacy/AuditLogger.h"
#include "support/AwaitTask.h"
#include "support/SignalEnvelope.h"
#include "support/VirtualMicrophone.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::VirtualMicrophone;

TEST(AudioRecorderMicrophoneTest, RecordsSpokenWordsIntoADecodableFile) {
    VirtualMicrophone mic;
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    // The recorder is expected to take the virtual microphone's own format, so every later rate
    // check is made against this value and not against a fixed rate.
    const int rate = mic.format().sampleRate;
    ASSERT_EQ(mic.format().channelCount, 1);
    const std::vector<std::int16_t> speech =
        mic.speech(QStringLiteral("the quick brown fox jumps over the lazy dog"), 150);
    // For mono audio, more samples than the rate means more than one second of speech, so the test
    // is sure the speech tools produced real audio.
    ASSERT_GT(speech.size(), std::size_t(rate)) << "espeak-ng or sox failed";

    QTemporaryDir dir;
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    AudioRecorder recorder(defaultAudioInputFactory(), &Clock::system(), &audit, {dir.path(), dir.path()});
    test::awaitTask(recorder.startRecording());
    ASSERT_NE(recorder.audioEngine(), nullptr);
    EXPECT_EQ(recorder.audioEngine()->format(), (AudioFormat{rate, 1}));

    float loudestLevel = 0;
    mic.playSilence(600ms);
    // This waits up to 5 s for the leading 600 ms of silence to finish, then 200 ms more, so the
    // level read next comes from silence only.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mic.waitUntilPlayed(0ms); }, 5000));
    QTest::qWait(200);
    const float quietLevel = recorder.audioLevel();
    mic.play(speech);
    mic.playSilence(600ms);
    // The level is polled every 20 ms while the speech and the trailing silence play, and only the
    // loudest reading is kept.
    while (!mic.waitUntilPlayed(0ms)) {
        QTest::qWait(20);
        loudestLevel = std::max(loudestLevel, recorder.audioLevel());
    }
    QTest::qWait(300);
    const auto file = recorder.stopRecording();
    ASSERT_TRUE(file);

    EXPECT_EQ(quietLevel, 0.0f);
    EXPECT_GT(loudestLevel, 0.05f) << "the level never rose while speech played";

    QString error;
    const auto decoded = AudioFileReader::read(*file, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    ASSERT_EQ(decoded->format, (AudioFormat{rate, 1}));

    // Everything played went in, plus at most the time between the last sample and the stop.
    const double played = double(speech.size()) / rate + 1.2;
    // The expected length is the speech plus the two 600 ms silences; for example, 3 s of speech
    // at 48000 Hz gives 4.2 s, so the recording must fall between 4.1 s and 5.2 s.
    const double recorded = double(decoded->frameCount()) / rate;
    EXPECT_GT(recorded, played - 0.1);
    EXPECT_LT(recorded, played + 1.0);

    // Dividing by 32768 puts the int16 speech on the same float scale as the decoded samples, so
    // the envelopes and energies below can be compared directly.
    std::vector<float> fed(speech.size());
    for (std::size_t i = 0; i < speech.size(); ++i)
        fed[i] = float(speech[i]) / 32768.0f;
    const auto fedEnvelope = test::envelope(fed, rate);
    const auto recordedEnvelope = test::envelope(decoded->samples, rate);
    // The correlation is taken at the best delay the helper finds, bounded by 10, because the
    // recording starts later than the speech by an unknown amount.
    EXPECT_GT(test::bestDelayedCorrelation(fedEnvelope, recordedEnvelope, 10), 0.95)
        << "the recording's energy envelope does not follow the speech";

    double fedEnergy = 0, recordedEnergy = 0;
    for (double x : fedEnvelope)
        fedEnergy += x * x;
    for (double x : recordedEnvelope)
        recordedEnergy += x * x;
    // A ratio near 1 shows the capture path neither attenuates nor amplifies the speech by more
    // than about 10 percent.
    EXPECT_NEAR(recordedEnergy / fedEnergy, 1.0, 0.1);
}

} // namespace
} // namespace quorvel
