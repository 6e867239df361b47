// Capture that ends by itself during a dictation (the microphone unplugged, the sound server
// gone): the dictation ends as a release would, or a hands-free session after its last utterance,
// and the user is told once.

#include "core/LongDictationFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class CaptureInterruptionTest : public LongDictationFixture {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    }
    void unplug() {
        ASSERT_NE(microphone->running, nullptr);
        microphone->running->interrupt(QStringLiteral("the device was removed"));
    }
    /// Notes every failure line the controller shows, in order.
    void watchMessages() {
        QObject::connect(state.get(), &AppState::errorMessageChanged, state.get(), [this] {
            if (const auto message = state->errorMessage())
                m_messages << *message;
        });
    }

    QStringList m_messages;
};

} // namespace

TEST_F(CaptureInterruptionTest, APushToTalkDictationEndsAsAReleaseWould) {
    uploadAnswers = {QStringLiteral("words before the microphone went")};
    makeState(TranscriptionEnginePreference::cloud);
    watchMessages();
    press();
    ASSERT_TRUE(driveUntil([this] { return recorder->isRecording(); }));
    talk({speaking(1000ms)});
    unplug();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 10s));

    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(keys.pasted, QStringList{"words before the microphone went"});
    EXPECT_EQ(m_messages, QStringList{"Recording stopped: the device was removed"});
    // The release that comes later finds nothing to stop.
    release();
    driveUntil([] { return false; }, 500ms);
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(keys.pasted.size(), 1);
}

TEST_F(CaptureInterruptionTest, AHandsFreeSessionEndsAfterItsLastUtterance) {
    commitAnswers = {QStringLiteral("First utterance."), QStringLiteral("the last words")};
    makeState();
    watchMessages();
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return recorder->isRecording() && state->isHandsFreeMode(); }));
    talk({speaking(1000ms), silence(2500ms), speaking(800ms)});
    ASSERT_EQ(keys.pasted, QStringList{"First utterance."});
    unplug();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 10s));

    EXPECT_EQ(commits(), 2);
    EXPECT_EQ(keys.pasted, (QStringList{"First utterance.", " the last words"}));
    EXPECT_FALSE(state->isHandsFreeMode());
    EXPECT_FALSE(vad->isActive());
    EXPECT_EQ(m_messages, QStringList{"Recording stopped: the device was removed"});
}
