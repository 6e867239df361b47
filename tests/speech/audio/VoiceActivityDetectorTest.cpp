#include "speech/audio/VoiceActivityDetector.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::VirtualClock;

class VoiceActivityDetectorTest : public ::testing::Test {
protected:
    VoiceActivityDetectorTest() {
        m_detector.setOnEndOfUtterance([this] { ++m_ends; });
    }

    // Feeds `level` every 50 ms for `length`, as the hands-free loop does.
    void feed(float level, std::chrono::milliseconds length) {
        for (auto passed = 0ms; passed < length; passed += 50ms) {
            m_detector.processAudioLevel(level);
            m_clock.advance(50ms);
        }
    }

    VirtualClock m_clock;
    VoiceActivityDetector m_detector{&m_clock};
    int m_ends = 0;
};

TEST_F(VoiceActivityDetectorTest, StartsWithTheDocumentedValues) {
    EXPECT_FLOAT_EQ(m_detector.speechThreshold(), 0.015f);
    EXPECT_FLOAT_EQ(m_detector.silenceThreshold(), 0.008f);
    EXPECT_DOUBLE_EQ(m_detector.endOfUtteranceDelay(), 1.5);
    EXPECT_FALSE(m_detector.isActive());
    EXPECT_FALSE(m_detector.isSpeaking());
}

// Both thresholds are strict: a level equal to one of them is neither speech nor silence.
TEST_F(VoiceActivityDetectorTest, ThresholdsAreStrict) {
    struct Case {
        float level;
        bool speech;
        bool countsAsSilence;
    } cases[] = {
        {0.015f, false, false}, {0.0151f, true, false}, {0.5f, true, false},
        {0.008f, false, false}, {0.0079f, false, true}, {0.0f, false, true},
    };
    for (const Case& c : cases) {
        m_detector.start();
        m_detector.processAudioLevel(c.level);
        EXPECT_EQ(m_detector.isSpeaking(), c.speech) << c.level;

        // After speech, does the level end the utterance once the delay has passed?
        m_detector.processAudioLevel(0.5f);
        m_clock.advance(2s);
        const int before = m_ends;
        m_detector.processAudioLevel(c.level);
        EXPECT_EQ(m_ends - before, c.countsAsSilence ? 1 : 0) << c.level;
    }
}

// Middle levels neither renew the speech time nor count as silence, but their time counts: the
// first silent level after the delay ends the utterance.
TEST_F(VoiceActivityDetectorTest, UtteranceEndsAtTheFirstSilentLevelAfterTheDelay) {
    m_detector.start();
    m_detector.setEndOfUtteranceDelay(2.0);
    m_detector.processAudioLevel(0.2f);
    EXPECT_EQ(m_detector.lastSpeechTime(), m_clock.now());
    m_clock.advance(50ms);
    feed(0.01f, 1000ms);
    EXPECT_TRUE(m_detector.isSpeaking());
    EXPECT_DOUBLE_EQ(m_detector.silenceDuration(), 0.0);

    m_clock.advance(1000ms); // now 2.05 s after the speech level
    m_detector.processAudioLevel(0.001f);
    EXPECT_EQ(m_ends, 1);
    EXPECT_FALSE(m_detector.isSpeaking());
    EXPECT_DOUBLE_EQ(m_detector.silenceDuration(), 0.0);
    EXPECT_FALSE(m_detector.lastSpeechTime());

    // Nothing more until speech is seen again.
    feed(0.001f, 5000ms);
    EXPECT_EQ(m_ends, 1);
    feed(0.2f, 200ms);
    feed(0.001f, 2100ms);
    EXPECT_EQ(m_ends, 2);
}

TEST_F(VoiceActivityDetectorTest, SilenceIsMeasuredFromTheLastSpeechLevel) {
    m_detector.start();
    feed(0.2f, 500ms);
    feed(0.001f, 1000ms);
    EXPECT_TRUE(m_detector.isSpeaking());
    EXPECT_NEAR(m_detector.silenceDuration(), 1.0, 1e-9);
    EXPECT_EQ(m_ends, 0);
    feed(0.001f, 600ms);
    EXPECT_EQ(m_ends, 1);
}

TEST_F(VoiceActivityDetectorTest, SilenceWithoutSpeechNeverEndsAnUtterance) {
    m_detector.start();
    feed(0.0f, 10s);
    EXPECT_EQ(m_ends, 0);
    EXPECT_FALSE(m_detector.isSpeaking());
}

TEST_F(VoiceActivityDetectorTest, InactiveDetectorIgnoresLevelsAndResets) {
    m_detector.processAudioLevel(0.5f);
    EXPECT_FALSE(m_detector.isSpeaking());

    m_detector.start();
    m_detector.processAudioLevel(0.5f);
    m_detector.stop();
    EXPECT_FALSE(m_detector.isActive());
    EXPECT_FALSE(m_detector.isSpeaking());
    m_clock.advance(5s);
    m_detector.processAudioLevel(0.0f);
    EXPECT_EQ(m_ends, 0);

    m_detector.reset();
    EXPECT_FALSE(m_detector.isActive());
}

TEST_F(VoiceActivityDetectorTest, ResetForgetsSpeechWhileActive) {
    m_detector.start();
    m_detector.processAudioLevel(0.5f);
    m_detector.reset();
    EXPECT_TRUE(m_detector.isActive());
    EXPECT_FALSE(m_detector.isSpeaking());
    EXPECT_FALSE(m_detector.lastSpeechTime());
    m_clock.advance(5s);
    m_detector.processAudioLevel(0.0f);
    EXPECT_EQ(m_ends, 0);
}

} // namespace
} // namespace quorvel
