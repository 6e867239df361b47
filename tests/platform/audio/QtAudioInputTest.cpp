// The Qt Multimedia capture backend against the desktop session's PulseAudio server and its
// virtual microphone.
#include "platform/audio/QtAudioInput.h"
#include "platform/audio/PulseAudioServer.h"
#include "support/VirtualMicrophone.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::VirtualMicrophone;

class QtAudioInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_mic.isAvailable())
            GTEST_SKIP() << m_mic.unavailableReason().toStdString();
    }
    VirtualMicrophone m_mic;
};

TEST_F(QtAudioInputTest, PicksTheServersDefaultSource) {
    EXPECT_EQ(PulseAudioServer::defaultSourceName(), QStringLiteral("quorvel_microphone"));
    QtAudioInput input;
    EXPECT_EQ(input.deviceName(), QStringLiteral("quorvel_microphone"));
    EXPECT_EQ(input.format(), (AudioFormat{m_mic.format().sampleRate, m_mic.format().channelCount}));
}

// Buffers of 1024 float frames arrive on the capture thread and hold the samples that were fed,
// scaled to full scale 1.0.
TEST_F(QtAudioInputTest, DeliversTheFedSamplesInBuffersOf1024Frames) {
    QtAudioInput input;
    std::mutex mutex;
    std::vector<float> received;
    std::vector<int> frameCounts;
    std::atomic<bool> onOtherThread{true};
    const auto mainThread = std::this_thread::get_id();
    input.start(
        [&](AudioBufferPtr buffer) {
            if (std::this_thread::get_id() == mainThread)
                onOtherThread = false;
            std::lock_guard lock(mutex);
            frameCounts.push_back(buffer->frameCount());
            received.insert(received.end(), buffer->samples().begin(), buffer->samples().end());
        },
        [](QString) {});
    EXPECT_TRUE(input.isRunning());

    const auto format = m_mic.format();
    std::vector<std::int16_t> ramp(std::size_t(format.sampleRate / 2) * format.channelCount);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::int16_t((i * 37) % 20000 - 10000 + 1);
    m_mic.play(ramp);
    m_mic.playSilence(300ms);
    ASSERT_TRUE(m_mic.waitUntilPlayed(10s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return received.size() >= ramp.size() + 1024;
        },
        5000));
    input.stop();
    EXPECT_FALSE(input.isRunning());

    std::lock_guard lock(mutex);
    EXPECT_TRUE(onOtherThread);
    for (int frames : frameCounts)
        EXPECT_EQ(frames, 1024);
    const auto start = std::find_if(received.begin(), received.end(), [](float x) { return x != 0.0f; });
    ASSERT_NE(start, received.end());
    ASSERT_GE(std::size_t(received.end() - start), ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_FLOAT_EQ(start[std::ptrdiff_t(i)], float(ramp[i]) / 32768.0f) << "at sample " << i;
}

TEST(QtAudioInputDevices, UnknownDeviceIsNoInput) {
    QtAudioInput input(QByteArrayLiteral("no-such-source"));
    EXPECT_EQ(input.format().channelCount, 0);
    EXPECT_THROW(input.start([](AudioBufferPtr) {}, [](QString) {}), AudioInputError);
}

} // namespace
} // namespace quorvel
