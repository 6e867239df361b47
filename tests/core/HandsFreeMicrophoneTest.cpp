// Hands-free mode on the desktop session's virtual microphone: spoken sentences separated by
// silence reach the voice-activity detector through PulseAudio and the libpulse capture
// thread, and each sentence ends one utterance.

#include "core/LongDictationFixture.h"
#include "support/VirtualMicrophone.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class HandsFreeMicrophoneTest : public LongDictationFixture {
public:
    bool usesRealTime() const override { return true; }
};

} // namespace

TEST_F(HandsFreeMicrophoneTest, EachSpokenSentenceIsTypedAsOneUtterance) {
    VirtualMicrophone mic;
    // Skips the test, with the microphone's stated reason, where the desktop session offers no
    // virtual microphone.
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    const QStringList sentences = {QStringLiteral("Please send the report to my manager."),
                                   QStringLiteral("The meeting moves to Friday afternoon."),
                                   QStringLiteral("Thank you very much.")};
    std::vector<std::vector<std::int16_t>> spoken;
    for (const QString& sentence : sentences) {
        spoken.push_back(mic.speech(sentence, 150));
        // A clip with no more samples than one second's sample rate counts as a failed synthesis,
        // so it is caught here rather than as a missing utterance.
        ASSERT_GT(spoken.back().size(), std::size_t(mic.format().sampleRate)) << "espeak-ng or sox failed";
    }
    // One commit answer per sentence, in speaking order, so utterance n is answered with sentence
    // n.
    for (const QString& sentence : sentences)
        commitAnswers.push_back(sentence);
    // With AI processing off the stop pastes no cleaned whole text, which leaves exactly the three
    // pieces checked below.
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    makeState();

    press(HotkeyAction::handsFree);
    ASSERT_TRUE(waitUntil([this] { return isRecording() && state->isHandsFreeMode(); }, 10s));
    mic.playSilence(500ms);
    for (const auto& sentence : spoken) {
        mic.play(sentence);
        // Three seconds of silence after each sentence ends its utterance before the next one
        // starts.
        mic.playSilence(3000ms);
    }
    // Polls the playback with a zero wait until it has drained, up to 60 s.
    ASSERT_TRUE(waitUntil([&] { return mic.waitUntilPlayed(0ms); }, 60s));
    ASSERT_TRUE(waitUntil([this] { return keys.pasted.size() >= 3; }, 5s));
    EXPECT_EQ(commits(), 3);

    press(HotkeyAction::handsFree);
    ASSERT_TRUE(waitUntil([this] { return settledIdle(); }, 15s));
    // Every piece after the first is typed with a leading space.
    EXPECT_EQ(keys.pasted, (QStringList{sentences[0], " " + sentences[1], " " + sentences[2]}));
    EXPECT_EQ(state->lastTranscription(), sentences.join(QLatin1Char(' ')));
    EXPECT_EQ(historyTexts().size(), 3);
}
