// The session's virtual microphone: what is fed into its FIFO is what a recording client reads,
// sample for sample, when it records in the format the samples were fed in.
#include "support/VirtualMicrophone.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using quorvel::test::VirtualMicrophone;

std::vector<std::int16_t> noise(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    std::uint32_t state = 12345;
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    return samples;
}

bool sourceHasRecorder() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(5000);
    return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

class VirtualMicrophoneFeedTest : public testing::TestWithParam<bool> {};

// Live mode drops only what nobody reads: a recording still gets every sample.
INSTANTIATE_TEST_SUITE_P(QueuedAndLive, VirtualMicrophoneFeedTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "live" : "queued");
                         });

TEST_P(VirtualMicrophoneFeedTest, RecorderReadsExactlyTheFedSamples) {
    VirtualMicrophone mic;
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    mic.setLive(GetParam());
    const auto format = mic.format();

    const std::vector<std::int16_t> speech = mic.speech(QStringLiteral("testing the microphone"), 160);
    ASSERT_GT(speech.size(), std::size_t(format.sampleRate * format.channelCount / 2))
        << "espeak-ng or sox failed";
    EXPECT_GT(*std::max_element(speech.begin(), speech.end()), 3000);

    std::vector<std::int16_t> fed = noise(std::size_t(format.sampleRate * format.channelCount / 4));
    fed.insert(fed.end(), speech.begin(), speech.end());

    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=%1").arg(format.sampleRate),
                                          QStringLiteral("--channels=%1").arg(format.channelCount),
                                          QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(parec.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor(sourceHasRecorder, 5000)) << "parec never connected";

    mic.play(fed);
    mic.playSilence(300ms);
    ASSERT_TRUE(mic.waitUntilPlayed(30s));

    QByteArray captured;
    const auto fedBytes = qsizetype(fed.size() * sizeof(std::int16_t));
    (void)QTest::qWaitFor(
        [&] {
            captured += parec.readAllStandardOutput();
            return captured.size() >= fedBytes + 4096;
        },
        5000);
    parec.kill();
    parec.waitForFinished();
    captured += parec.readAllStandardOutput();

    const QByteArray expected(reinterpret_cast<const char*>(fed.data()), fedBytes);
    const qsizetype offset = captured.indexOf(expected.left(256));
    ASSERT_GE(offset, 0) << "the fed samples never arrived (" << captured.size() << " bytes captured)";
    EXPECT_EQ(offset % qsizetype(sizeof(std::int16_t) * format.channelCount), 0);
    EXPECT_TRUE(captured.mid(offset, fedBytes) == expected) << "the samples changed on their way";
}

TEST(VirtualMicrophoneTest, LiveFeedKeepsNoBacklogWhileNobodyRecords) {
    VirtualMicrophone mic;
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    ASSERT_FALSE(sourceHasRecorder());
    const int sliceBytes = mic.format().sampleRate / 100 * mic.format().channelCount * 2;
    const int fifo = ::open(qgetenv("QUORVEL_TEST_MIC_FIFO").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    mic.setLive(true);

    int most = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 400) {
        int unread = 0;
        ASSERT_EQ(::ioctl(fifo, FIONREAD, &unread), 0);
        most = std::max(most, unread);
        QTest::qSleep(1);
    }
    ::close(fifo);
    EXPECT_GT(most, 0) << "the live feed wrote nothing";
    EXPECT_LE(most, sliceBytes) << "sound nobody read piled up in the FIFO";
}

} // namespace
