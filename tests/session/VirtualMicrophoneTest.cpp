// The session's virtual microphone: what is fed into its FIFO is what a recording client reads,
// sample for sample, when it records in the format the samples were fed in.
#include "support/VirtualMicrophone.h"
#include "support/SessionSoundServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using quorvel::test::SessionSoundServer;
using quorvel::test::VirtualMicrophone;

// A linear congruential generator with a fixed seed gives the same samples on every run. The top
// 16 bits of each state become one sample.
std::vector<std::int16_t> noise(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    std::uint32_t state = 12345;
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    return samples;
}

// True when the sound server lists any source output, meaning some client is recording from some
// source.
bool sourceHasRecorder() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(5000);
    return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

// Bytes written to the FIFO that the sound server has not read yet.
int unreadInFifo(int fifo) {
    int unread = 0;
    // FIONREAD reports the bytes queued in the pipe; -1 means the ioctl failed.
    return ::ioctl(fifo, FIONREAD, &unread) == 0 ? unread : -1;
}

enum class Feed {
    queued,
    live,
    // Live, with the sound server stopped for a while as the feed plays, as a loaded machine
    // leaves it unscheduled: what it reads late is still what was fed.
    liveToAStalledServer,
};

// Used both in the generated test names and in gtest's printing of the parameter through PrintTo.
std::string nameOf(Feed feed) {
    switch (feed) {
    case Feed::queued:
        return "queued";
    case Feed::live:
        return "live";
    case Feed::liveToAStalledServer:
        return "liveToAStalledServer";
    }
    return {};
}

void PrintTo(Feed feed, std::ostream* out) {
    *out << nameOf(feed);
}

class VirtualMicrophoneFeedTest : public testing::TestWithParam<Feed> {};

// Live mode drops only what nobody reads: a recording still gets every sample.
INSTANTIATE_TEST_SUITE_P(QueuedAndLive, VirtualMicrophoneFeedTest,
                         testing::Values(Feed::queued, Feed::live, Feed::liveToAStalledServer),
                         [](const testing::TestParamInfo<Feed>& info) { return nameOf(info.param); });

TEST_P(VirtualMicrophoneFeedTest, RecorderReadsExactlyTheFedSamples) {
    VirtualMicrophone mic;
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    SessionSoundServer server;
    if (GetParam() == Feed::liveToAStalledServer && !server.isAvailable())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    const bool live = GetParam() != Feed::queued;
    mic.setLive(live);
    const auto format = mic.format();
    // This is 10 ms of 16-bit frames. For example, at 48000 Hz and 2 channels it comes to 480 * 2
    // * 2 = 1920 bytes.
    const int sliceBytes = format.sampleRate / 100 * format.channelCount * 2;

    const std::vector<std::int16_t> speech = mic.speech(QStringLiteral("testing the microphone"), 160);
    // The speech must cover at least half a second, and its peak above 3000 shows it is not
    // near-silence.
    ASSERT_GT(speech.size(), std::size_t(format.sampleRate * format.channelCount / 2))
        << "espeak-ng or sox failed";
    EXPECT_GT(*std::max_element(speech.begin(), speech.end()), 3000);

    // A quarter second of repeatable noise leads the feed. Its first 256 bytes later locate the
    // feed inside the capture.
    std::vector<std::int16_t> fed = noise(std::size_t(format.sampleRate * format.channelCount / 4));
    fed.insert(fed.end(), speech.begin(), speech.end());

    QProcess parec;
    // parec records raw 16-bit little-endian audio at the microphone's rate and channel count, so
    // the captured bytes compare directly with the fed samples.
    parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=%1").arg(format.sampleRate),
                                          QStringLiteral("--channels=%1").arg(format.channelCount),
                                          QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(parec.waitForStarted(5000));
    // The recorder must be connected before playing starts, and in live mode the feed must also
    // have seen the recording. Sound fed before that point may be dropped.
    ASSERT_TRUE(QTest::qWaitFor(sourceHasRecorder, 10000)) << "parec never connected";
    if (live) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return mic.isRecorded(); }, 10000))
            << "the live feed never learnt that the microphone is recorded";
    }

    mic.play(fed);
    if (GetParam() == Feed::liveToAStalledServer) {
        // The read end is opened non-blocking only to query FIONREAD. Nothing is read from it, so
        // the server still gets every byte.
        const int fifo =
            ::open(qgetenv("QUORVEL_TEST_MIC_FIFO").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        ASSERT_TRUE(server.freeze());
        // Three unread slices piling up while the server is frozen show that the feed kept writing
        // instead of dropping sound.
        const bool piledUp = QTest::qWaitFor([&] { return unreadInFifo(fifo) >= 3 * sliceBytes; }, 10000);
        ::close(fifo);
        // The server is thawed before the piledUp assertion, so a failure does not leave it
        // frozen.
        ASSERT_TRUE(server.thaw());
        ASSERT_TRUE(piledUp) << "the feed dropped sound the stalled server was still to read";
    }
    // The trailing silence lets the capture run past the end of the fed samples.
    mic.playSilence(300ms);
    ASSERT_TRUE(mic.waitUntilPlayed(30s));

    QByteArray captured;
    const auto fedBytes = qsizetype(fed.size() * sizeof(std::int16_t));
    const bool capturedAll = QTest::qWaitFor(
        [&] {
            captured += parec.readAllStandardOutput();
            // The 4096 extra bytes allow for sound the capture holds ahead of the feed, such as
            // silence before it started.
            return captured.size() >= fedBytes + 4096;
        },
        30000);
    // Kills the recorder, then drains what it had already written.
    parec.kill();
    parec.waitForFinished();
    captured += parec.readAllStandardOutput();
    ASSERT_TRUE(capturedAll) << "the recording ended short: " << captured.size() << " bytes";

    const QByteArray expected(reinterpret_cast<const char*>(fed.data()), fedBytes);
    // The feed is found by its first 256 bytes. The offset must fall on a frame boundary, and from
    // there every fed byte must match.
    const qsizetype offset = captured.indexOf(expected.left(256));
    ASSERT_GE(offset, 0) << "the fed samples never arrived (" << captured.size() << " bytes captured)";
    EXPECT_EQ(offset % qsizetype(sizeof(std::int16_t) * format.channelCount), 0);
    EXPECT_TRUE(captured.mid(offset, fedBytes) == expected) << "the samples changed on their way";
}

// While nobody records, the FIFO is sampled about once per millisecond for 400 ms. The most bytes
// ever left unread must be above zero and at most one 10 ms slice.
TEST(VirtualMicrophoneTest, LiveFeedKeepsNoBacklogWhileNobodyRecords) {
    VirtualMicrophone mic;
    if (!mic.isAvailable())
        GTEST_SKIP() << mic.unavailableReason().toStdString();
    // Any existing recorder would make the live feed keep a backlog, so none may be connected.
    ASSERT_FALSE(sourceHasRecorder());
    const int sliceBytes = mic.format().sampleRate / 100 * mic.format().channelCount * 2;
    const int fifo = ::open(qgetenv("QUORVEL_TEST_MIC_FIFO").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    mic.setLive(true);

    int most = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 400) {
        const int unread = unreadInFifo(fifo);
        ASSERT_GE(unread, 0);
        most = std::max(most, unread);
        QTest::qSleep(1);
    }
    ::close(fifo);
    EXPECT_GT(most, 0) << "the live feed wrote nothing";
    EXPECT_LE(most, sliceBytes) << "sound nobody read piled up in the FIFO";
}

} // namespace
