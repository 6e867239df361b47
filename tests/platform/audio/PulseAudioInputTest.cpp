// The libpulse capture backend against the desktop session's PulseAudio server and its virtual
// microphone.
#include "platform/audio/PulseAudioInput.h"
#include "platform/audio/PulseAudioServer.h"
#include "support/HangingSoundServer.h"
#include "support/SessionSoundServer.h"
#include "support/SessionSources.h"
#include "support/VirtualMicrophone.h"

#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::SessionSources;
using test::VirtualMicrophone;

class PulseAudioInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_mic.isAvailable())
            GTEST_SKIP() << m_mic.unavailableReason().toStdString();
    }
    /// Captures from the default source until `endCapture` has run and the owner has been told (or
    /// 5 s have passed); what it was told.
    QStringList interruptionsWhen(const std::function<void()>& endCapture) {
        PulseAudioInput input;
        QStringList interruptions;
        std::atomic<int> buffers{0};
        input.start([&](AudioBufferPtr) { ++buffers; }, [&](QString reason) { interruptions << reason; });
        m_mic.playSilence(300ms);
        EXPECT_TRUE(QTest::qWaitFor([&] { return buffers > 0; }, 5000));
        m_mic.clearQueue();
        endCapture();
        if (QTest::qWaitFor([&] { return !interruptions.isEmpty(); }, 5000))
            QTest::qWait(100); // room for a second report, which must not come
        input.stop();
        EXPECT_FALSE(input.isRunning());
        return interruptions;
    }

    VirtualMicrophone m_mic;
};

TEST_F(PulseAudioInputTest, PicksTheServersDefaultSource) {
    EXPECT_EQ(PulseAudioServer::defaultSourceName(), QStringLiteral("quorvel_microphone"));
    EXPECT_TRUE(PulseAudioServer::hasInputSource());
    PulseAudioInput input;
    EXPECT_EQ(input.deviceName(), QStringLiteral("quorvel_microphone"));
    EXPECT_EQ(input.format(), (AudioFormat{m_mic.format().sampleRate, m_mic.format().channelCount}));
}

// Buffers of 1024 float frames arrive on the capture thread and hold the samples that were fed,
// scaled to full scale 1.0.
TEST_F(PulseAudioInputTest, DeliversTheFedSamplesInBuffersOf1024Frames) {
    PulseAudioInput input;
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

// Unplugging the microphone while capturing: the owner is told on the main thread, and no buffer
// arrives afterwards. The session's microphone is plugged back in at the end.
TEST_F(PulseAudioInputTest, RemovedDeviceInterruptsCapture) {
    SessionSources sources;
    const QStringList interruptions = interruptionsWhen([&] { EXPECT_TRUE(sources.unplugMicrophone()); });
    EXPECT_EQ(interruptions, QStringList{QStringLiteral("the device was removed")});
}

// The sound server goes away while capturing and comes back later. The capture is told once; an
// input made while no server is there fails with a reason that names the sound server; an input
// made once the server is back captures what is fed, since each input connects anew.
TEST_F(PulseAudioInputTest, AnInputMadeOnceTheServerIsBackCaptures) {
    test::SessionSoundServer server;
    if (!server.isAvailable())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    const QStringList interruptions = interruptionsWhen([&] { EXPECT_TRUE(server.stop()); });
    ASSERT_EQ(interruptions.size(), 1);
    EXPECT_TRUE(interruptions[0].contains(QStringLiteral("sound server"))) << interruptions[0].toStdString();

    try {
        PulseAudioInput input;
        ADD_FAILURE() << "an input was made without a sound server";
    } catch (const AudioInputError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("sound server"));
    }
    EXPECT_FALSE(PulseAudioServer::hasInputSource());
    EXPECT_EQ(PulseAudioServer::defaultSourceName(), std::nullopt);

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(PulseAudioServer::hasInputSource());
    PulseAudioInput input;
    std::atomic<bool> heard{false};
    input.start(
        [&](AudioBufferPtr buffer) {
            for (float x : buffer->samples())
                heard = heard || x == 0.25f;
        },
        [](QString) {});
    m_mic.play(std::vector<std::int16_t>(
        std::size_t(m_mic.format().sampleRate / 4) * m_mic.format().channelCount, 8192));
    m_mic.playSilence(300ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.load(); }, 10000)) << "nothing fed reached the new input";
    input.stop();
}

// What the computer plays is never recorded as the user's words. A monitor is told apart by the
// server's record of it, so a source remapped over one (a loopback some setups use) still counts
// as a microphone.
TEST_F(PulseAudioInputTest, NeverRecordsAnOutputsMonitor) {
    {
        SessionSources changes;
        changes.setDefault(QStringLiteral("quorvel_speaker.monitor"));
        PulseAudioInput input;
        EXPECT_EQ(input.deviceName(), QStringLiteral("quorvel_microphone"))
            << "the default monitor was taken";
        EXPECT_GT(input.format().channelCount, 0);
    }
    {
        SessionSources changes;
        ASSERT_TRUE(changes.load(
            {QStringLiteral("module-remap-source"), QStringLiteral("master=quorvel_speaker.monitor"),
             QStringLiteral("source_name=quorvel_loopback"), QStringLiteral("channels=1"),
             QStringLiteral("channel_map=mono"), QStringLiteral("master_channel_map=front-left")}));
        changes.setDefault(QStringLiteral("quorvel_loopback"));
        PulseAudioInput input;
        EXPECT_EQ(input.deviceName(), QStringLiteral("quorvel_loopback"));
    }
    {
        // No microphone at all: the server's default is now the speaker's monitor.
        SessionSources changes;
        ASSERT_TRUE(changes.unplugMicrophone());
        EXPECT_THAT(changes.defaultSource().toStdString(), ::testing::HasSubstr("monitor"));
        EXPECT_FALSE(PulseAudioServer::hasInputSource());
        PulseAudioInput input;
        EXPECT_EQ(input.format().channelCount, 0) << "recording " << input.deviceName().toStdString();
        EXPECT_THROW(input.start([](AudioBufferPtr) {}, [](QString) {}), AudioInputError);
        PulseAudioInput named(QByteArrayLiteral("quorvel_speaker.monitor"));
        EXPECT_EQ(named.format().channelCount, 0);
    }
}

// A microphone with more channels than one is recorded as one channel, mixed down by the server.
TEST_F(PulseAudioInputTest, AsksTheServerForOneChannel) {
    SessionSources changes;
    ASSERT_TRUE(
        changes.load({QStringLiteral("module-remap-source"), QStringLiteral("master=quorvel_microphone"),
                      QStringLiteral("source_name=quorvel_array"), QStringLiteral("channels=4"),
                      QStringLiteral("channel_map=front-left,front-right,rear-left,rear-right"),
                      QStringLiteral("master_channel_map=mono,mono,mono,mono"), QStringLiteral("remix=no")}));
    changes.setDefault(QStringLiteral("quorvel_array"));
    PulseAudioInput input;
    ASSERT_EQ(input.deviceName(), QStringLiteral("quorvel_array"));
    EXPECT_EQ(input.format(), (AudioFormat{m_mic.format().sampleRate, 1}));

    std::mutex mutex;
    std::vector<int> channelCounts;
    std::atomic<bool> heard{false};
    input.start(
        [&](AudioBufferPtr buffer) {
            {
                std::lock_guard lock(mutex);
                channelCounts.push_back(buffer->channelCount());
            }
            for (float x : buffer->samples())
                heard = heard || std::abs(x - 0.25f) < 1e-3f;
        },
        [](QString) {});
    m_mic.play(std::vector<std::int16_t>(
        std::size_t(m_mic.format().sampleRate / 4) * m_mic.format().channelCount, 8192));
    m_mic.playSilence(300ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.load(); }, 10000)) << "the fed level did not come through";
    input.stop();
    std::lock_guard lock(mutex);
    ASSERT_FALSE(channelCounts.empty());
    EXPECT_THAT(channelCounts, ::testing::Each(1));
}

// A server that takes the connection and then hangs, from the start or once the connection is
// ready, is named as the cause: no answer is never taken for "no microphone".
struct HangCase {
    const char* name;
    test::HangingSoundServer::Hang hang;
    const char* reason;
    friend void PrintTo(const HangCase& c, std::ostream* out) { *out << c.name; }
};

class PulseAudioHangTest : public ::testing::TestWithParam<HangCase> {};

TEST_P(PulseAudioHangTest, AServerThatHangsIsNamedAndNeverTakenForNoMicrophone) {
    test::HangingSoundServer hung(GetParam().hang);
    if (!hung.isListening())
        GTEST_SKIP() << hung.unavailableReason().toStdString();
    try {
        PulseAudioInput input(QByteArray(), 500ms);
        ADD_FAILURE() << "an input was made on a hung server, with " << input.format().channelCount
                      << " channels";
    } catch (const AudioInputError& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith(GetParam().reason));
    }
    EXPECT_FALSE(PulseAudioServer::hasInputSource(500ms));
    EXPECT_EQ(PulseAudioServer::defaultSourceName(500ms), std::nullopt);
    EXPECT_EQ(hung.connections(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Hangs, PulseAudioHangTest,
    ::testing::Values(HangCase{"AtOnce", test::HangingSoundServer::Hang::atOnce,
                               "Could not connect to the sound server (PulseAudio): no answer within 500 ms"},
                      HangCase{"AfterTheHandshake", test::HangingSoundServer::Hang::afterHandshake,
                               "The sound server (PulseAudio) did not answer within 500 ms"}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

TEST(PulseAudioInputDevices, UnknownDeviceIsNoInput) {
    PulseAudioInput input(QByteArrayLiteral("no-such-source"));
    EXPECT_EQ(input.format().channelCount, 0);
    EXPECT_THROW(input.start([](AudioBufferPtr) {}, [](QString) {}), AudioInputError);
}

} // namespace
} // namespace quorvel
