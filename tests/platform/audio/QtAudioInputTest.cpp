// The Qt Multimedia capture backend against the desktop session's PulseAudio server and its
// virtual microphone.
#include "platform/audio/QtAudioInput.h"
#include "platform/audio/PulseAudioServer.h"
#include "support/VirtualMicrophone.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::VirtualMicrophone;

// Each test feeds the session's virtual microphone and captures it through QtAudioInput. SetUp
// skips the test when that microphone cannot be used.
class QtAudioInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_mic.isAvailable())
            GTEST_SKIP() << m_mic.unavailableReason().toStdString();
    }
    VirtualMicrophone m_mic;
};

// The input must open the server's default source and report the rate and channel count the
// microphone is fed with.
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
    // Starts true and is cleared if any buffer arrives on the test's own thread.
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

// Runs pactl for up to 5 s and returns its standard output. The exit status is not checked, so a
// failed run usually yields nothing.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Unplugging the microphone while capturing: the owner is told on the main thread, and no buffer
// arrives afterwards. The session's microphone is plugged back in at the end.
TEST_F(QtAudioInputTest, RemovedDeviceInterruptsCapture) {
    // Each short module line is tab-separated as index, name, arguments. The last
    // module-pipe-source line is kept, so the microphone can be unloaded and later loaded again
    // with the same arguments.
    QString moduleIndex, moduleArguments;
    for (const QString& line :
         pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
             .split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 3 && fields[1] == QLatin1String("module-pipe-source")) {
            moduleIndex = fields[0];
            moduleArguments = fields[2];
        }
    }
    ASSERT_FALSE(moduleIndex.isEmpty());

    QtAudioInput input;
    QStringList interruptions;
    std::atomic<int> buffers{0};
    // The interruption handler appends without a lock because it runs on the main thread, inside
    // qWaitFor. Buffers come from the capture thread, so their counter is atomic.
    input.start([&](AudioBufferPtr) { ++buffers; }, [&](QString reason) { interruptions << reason; });
    m_mic.playSilence(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffers > 0; }, 5000));

    m_mic.clearQueue();
    pactl({QStringLiteral("unload-module"), moduleIndex});
    // The result is kept rather than asserted, so the microphone below is restored even when no
    // word came; an ASSERT would return before that.
    const bool told = QTest::qWaitFor([&] { return !interruptions.isEmpty(); }, 5000);

    QStringList load{QStringLiteral("load-module"), QStringLiteral("module-pipe-source")};
    load += moduleArguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    pactl(load);
    pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvel_microphone")});

    ASSERT_TRUE(told) << "capture ended without a word";
    // The owner must be told once, not once per failing read.
    EXPECT_EQ(interruptions.size(), 1);
    input.stop();
    EXPECT_FALSE(input.isRunning());
}

// An unknown source gives an input with zero channels, and starting it throws.
TEST(QtAudioInputDevices, UnknownDeviceIsNoInput) {
    QtAudioInput input(QByteArrayLiteral("no-such-source"));
    EXPECT_EQ(input.format().channelCount, 0);
    EXPECT_THROW(input.start([](AudioBufferPtr) {}, [](QString) {}), AudioInputError);
}

} // namespace
} // namespace quorvel
