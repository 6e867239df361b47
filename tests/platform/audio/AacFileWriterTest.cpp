/*
 * Checks AacFileWriter, which is opened on a path and AudioFormat, takes shared AudioBuffers
 * through write, and ends with close. It also checks AudioFileReader, which decodes such files
 * whole, as mono at a requested rate, or block by block as 16-bit samples. Helpers build a sine of
 * known amplitude, measure RMS over a slice, and feed the writer 1024 frames at a time, so the
 * last buffer is usually partial. The tests check length, layout and loudness after a round trip,
 * and errors at open and when the file-size limit is hit. They also check that unusable buffers
 * are ignored and that the reader's outputs agree with each other.
 */
#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <sys/resource.h>

namespace quorvel {
namespace {

// Interleaved samples with the same sine in every channel: frame i of channel c sits at
// i*channelCount + c.
std::vector<float> sine(AudioFormat format, double frequency, double amplitude, int frames) {
    std::vector<float> samples(std::size_t(frames) * format.channelCount);
    for (int i = 0; i < frames; ++i) {
        const auto value =
            float(amplitude * std::sin(2 * std::numbers::pi * frequency * i / format.sampleRate));
        for (int c = 0; c < format.channelCount; ++c)
            samples[std::size_t(i) * format.channelCount + c] = value;
    }
    return samples;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// Sends 1024 frames per buffer. For example, 96333 mono frames make 94 full buffers and a last one
// of 77 frames.
void writeInBuffers(AacFileWriter& writer, AudioFormat format, const std::vector<float>& samples) {
    const std::size_t step = 1024 * std::size_t(format.channelCount);
    for (std::size_t offset = 0; offset < samples.size(); offset += step) {
        const std::size_t count = std::min(step, samples.size() - offset);
        writer.write(
            std::make_shared<AudioBuffer>(format, std::span<const float>(samples.data() + offset, count)));
    }
}

/// Writes `samples` to a new file at `path`; false when the file does not close cleanly.
bool writeTake(const QString& path, AudioFormat format, const std::vector<float>& samples) {
    AacFileWriter writer;
    writer.open(path, format);
    writeInBuffers(writer, format, samples);
    return writer.close();
}

class AacFileWriterTest : public ::testing::TestWithParam<AudioFormat> {
protected:
    QTemporaryDir m_dir;
};

// The decoded file has the length, layout and loudness of what was written: priming and padding
// are trimmed by the container's edit list, and the last partial frame is not lost.
TEST_P(AacFileWriterTest, FileDecodesToWhatWasWritten) {
    const AudioFormat format = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("take.m4a"));
    // Two seconds plus 333 frames, so the length is not a multiple of 1024 and the partial final
    // buffer is exercised.
    const int frames = format.sampleRate * 2 + 333;
    const auto samples = sine(format, 440, 0.5, frames);

    AacFileWriter writer;
    writer.open(path, format);
    writeInBuffers(writer, format, samples);
    ASSERT_TRUE(writer.close()) << writer.errorString().toStdString();
    EXPECT_FALSE(writer.isOpen());

    QString error;
    const auto decoded = AudioFileReader::read(path, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(decoded->format.channelCount, format.channelCount);
    // The encoder takes only standard rates: anything else is resampled to the nearest one.
    const int expectedRate = format.sampleRate == 192000 ? 96000 : format.sampleRate;
    EXPECT_EQ(decoded->format.sampleRate, expectedRate);
    // At 192000 the expected count is halved: 384333 frames become 192166.5, so two frames of
    // tolerance are allowed. At a kept rate the count must match exactly.
    const double expectedFrames = double(frames) * expectedRate / format.sampleRate;
    EXPECT_NEAR(double(decoded->frameCount()), expectedFrames, format.sampleRate == expectedRate ? 0.0 : 2.0);

    // Checks the middle half of the decoded samples, away from the edges, against 0.5/√2 within
    // 0.02.
    const std::size_t middle = decoded->samples.size() / 4;
    EXPECT_NEAR(rms(decoded->samples, middle, decoded->samples.size() / 2), 0.5 / std::sqrt(2.0), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Formats, AacFileWriterTest,
                         ::testing::Values(AudioFormat{48000, 1}, AudioFormat{44100, 2},
                                           AudioFormat{16000, 1}, AudioFormat{192000, 1}));

TEST(AacFileWriterErrors, ReportsFilesThatCannotBeWritten) {
    AacFileWriter writer;
    EXPECT_THROW(writer.open(QStringLiteral("/nonexistent-folder/take.m4a"), {48000, 1}), AudioFileError);
    EXPECT_FALSE(writer.isOpen());
    // A zero channel count is refused at open as well. close then returns false because nothing is
    // open.
    EXPECT_THROW(writer.open(QStringLiteral("/tmp/take.m4a"), {48000, 0}), AudioFileError);
    EXPECT_FALSE(writer.close());
}

// A disk that fills up while recording: the caller never blocks, the file is closed, and close
// reports the failure. The file-size limit stands in for the full disk.
TEST(AacFileWriterErrors, DiskFullWhileWritingEndsInAClosedFileAndAnError) {
    QTemporaryDir dir;
    const AudioFormat format{48000, 1};
    AacFileWriter writer;
    writer.open(dir.filePath(QStringLiteral("take.m4a")), format);

    // SIGXFSZ is ignored so that passing RLIMIT_FSIZE makes writes fail with an error instead of
    // ending the process. The limit and handler are put back before the expectations run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    // Ten seconds of audio are then written against a 16 KiB soft limit, and the test expects
    // close to report that the limit was reached.
    small.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);

    writeInBuffers(writer, format, sine(format, 440, 0.5, format.sampleRate * 10));
    const bool closed = writer.close();

    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_FALSE(closed);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.errorString().isEmpty());
}

TEST(AacFileWriterErrors, FullDiskAtOpenThrows) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    AacFileWriter writer;
    EXPECT_THROW(writer.open(QStringLiteral("/dev/full"), {48000, 1}), AudioFileError);
    EXPECT_FALSE(writer.isOpen());
}

TEST(AacFileWriterErrors, IgnoresBuffersOfAnotherFormatAndEmptyOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.m4a"));
    const AudioFormat format{48000, 1};
    AacFileWriter writer;
    writer.open(path, format);
    // One valid second, then a buffer of another format, an empty buffer and a null pointer. The
    // decoded length stays near 48000 frames, so none of the three added audio.
    writeInBuffers(writer, format, sine(format, 440, 0.5, 48000));
    writer.write(std::make_shared<AudioBuffer>(AudioFormat{44100, 2}, 1024));
    writer.write(std::make_shared<AudioBuffer>(format, 0));
    writer.write(nullptr);
    ASSERT_TRUE(writer.close());
    const auto decoded = AudioFileReader::read(path);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(double(decoded->frameCount()), 48000.0, 2.0);
}

// Reading for a recognizer: one channel (the average of the channels) at the rate it asks for.
TEST(AudioFileReaderTest, ReadsMonoAtAnotherRate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.m4a"));
    const AudioFormat format{48000, 2};
    auto samples = sine(format, 440, 0.6, 48000);
    // Zeroes the second channel, so the mono average has amplitude 0.6/2 = 0.3 and an RMS of
    // 0.3/√2.
    for (std::size_t i = 1; i < samples.size(); i += 2)
        samples[i] = 0.0f;
    ASSERT_TRUE(writeTake(path, format, samples));

    const auto mono = AudioFileReader::readMono(path, 16000);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->format, (AudioFormat{16000, 1}));
    EXPECT_NEAR(double(mono->frameCount()), 16000.0, 2.0);
    EXPECT_NEAR(rms(mono->samples, 4000, 8000), 0.3 / std::sqrt(2.0), 0.01);
}

// Block-wise 16-bit reading gives the samples the whole-file reading gives (trimmed alike), and
// stops before the next block once asked to.
TEST(AudioFileReaderTest, ReadsMonoBlocksLikeTheWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.m4a"));
    const AudioFormat format{44100, 2};
    // 44100 × 3 + 77 frames read as mono at 16000 give the reference the block reader is compared
    // against.
    ASSERT_TRUE(writeTake(path, format, sine(format, 440, 0.6, 44100 * 3 + 77)));
    const auto whole = AudioFileReader::readMono(path, 16000);
    ASSERT_TRUE(whole);

    std::vector<std::int16_t> joined;
    int blocks = 0;
    QString error;
    EXPECT_EQ(AudioFileReader::readMonoBlocks(
                  path, 16000, {},
                  [&](std::span<const std::int16_t> block) {
                      ++blocks;
                      joined.insert(joined.end(), block.begin(), block.end());
                  },
                  &error),
              AudioFileReader::Outcome::finished)
        << error.toStdString();
    EXPECT_GT(blocks, 10);
    ASSERT_EQ(joined.size(), whole->samples.size());
    // Every 97th sample is compared after scaling the int16 value by 1/32768, within two
    // quantisation steps.
    for (std::size_t i = 0; i < joined.size(); i += 97)
        ASSERT_NEAR(joined[i] / 32768.0, whole->samples[i], 2.0 / 32768) << "sample " << i;

    std::size_t handedOn = 0;
    // The stop check returns true once any samples have been handed on. Reading therefore ends
    // with Outcome::stopped, well short of a quarter of the file.
    EXPECT_EQ(AudioFileReader::readMonoBlocks(
                  path, 16000, [&] { return handedOn > 0; },
                  [&](std::span<const std::int16_t> block) { handedOn += block.size(); }),
              AudioFileReader::Outcome::stopped);
    EXPECT_GT(handedOn, 0u);
    EXPECT_LT(handedOn, joined.size() / 4);

    bool called = false;
    // A missing file fails before any block is delivered, and the error is filled in.
    EXPECT_EQ(AudioFileReader::readMonoBlocks(
                  dir.filePath(QStringLiteral("missing.m4a")), 16000, {},
                  [&](std::span<const std::int16_t>) { called = true; }, &error),
              AudioFileReader::Outcome::failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(called);
}

TEST(AudioFileReaderTest, ReportsWhatIsNotAudio) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("noise.m4a")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QString error;
    // 4096 bytes of 'x' are not decodable audio, so read returns nothing and sets the error.
    EXPECT_FALSE(AudioFileReader::read(file.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AudioFileReader::read(dir.filePath(QStringLiteral("missing.m4a")), &error));
}

} // namespace
} // namespace quorvel
