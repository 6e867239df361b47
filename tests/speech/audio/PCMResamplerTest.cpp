/*
 * Checks that PCMResampler turns AudioBuffers of any rate and channel count into 16-bit mono at
 * 24000 Hz, returned as bytes. Helpers build sine input and feed it in 1024-frame buffers, as
 * capture delivers it, then flush the tail. The output is measured by the spacing of zero
 * crossings for frequency and by the peak of its middle half for level. Buffered output is
 * compared sample by sample with one MonoPcmConverter run over the whole stream. Log tests capture
 * debug messages to count how many converters are created and which formats are refused.
 */
#include "speech/audio/PCMResampler.h"

#include "platform/audio/MonoPcmConverter.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace quorvel {
namespace {

// The right channel is filled only for formats with more than one channel; any channels beyond the
// second stay zero.
std::vector<float> stereoSine(AudioFormat format, double frequency, double leftAmplitude,
                              double rightAmplitude, int frames) {
    std::vector<float> samples(std::size_t(frames) * format.channelCount);
    for (int i = 0; i < frames; ++i) {
        const double value = std::sin(2 * std::numbers::pi * frequency * i / format.sampleRate);
        samples[std::size_t(i) * format.channelCount] = float(leftAmplitude * value);
        if (format.channelCount > 1)
            samples[std::size_t(i) * format.channelCount + 1] = float(rightAmplitude * value);
    }
    return samples;
}

// The bytes are read as native-order int16 samples, and an odd trailing byte is dropped.
std::vector<std::int16_t> samplesOf(const QByteArray& bytes) {
    std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Converts a stream in 1024-frame buffers, as the capture tap delivers it, and flushes at its end.
struct StreamResult {
    QByteArray bytes;
    std::vector<qsizetype> bufferSizes;
};
StreamResult convertStream(PCMResampler& resampler, AudioFormat format, const std::vector<float>& samples) {
    StreamResult result;
    // The step counts samples, not frames, so it covers 1024 frames for any channel count. The
    // last buffer can be shorter; for example, 88200 frames gives 86 full buffers and one of 136
    // frames.
    const std::size_t step = 1024 * std::size_t(format.channelCount);
    for (std::size_t offset = 0; offset < samples.size(); offset += step) {
        const std::size_t count = std::min(step, samples.size() - offset);
        const AudioBuffer buffer(format, std::span<const float>(samples.data() + offset, count));
        if (const auto bytes = resampler.resample(buffer)) {
            result.bytes += *bytes;
            // Sizes are recorded per buffer in bytes; the flushed tail is not included in them.
            result.bufferSizes.push_back(bytes->size());
        }
    }
    if (const auto tail = resampler.flush())
        result.bytes += *tail;
    return result;
}

// Frequency from the rising zero crossings between the first and the last one.
double frequencyOf(const std::vector<std::int16_t>& samples, int rate) {
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
}

double peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    // Only the middle half is scanned, which keeps the filter's start-up and flush edges out of
    // the peak.
    for (std::size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak / 32768.0;
}

class PCMResamplerSineTest : public ::testing::TestWithParam<AudioFormat> {};

// A 1 kHz tone stays a 1 kHz tone at 24 kHz, mono, at the level of the input, and the stream
// yields exactly the frames its length calls for once it is flushed.
TEST_P(PCMResamplerSineTest, KeepsA1kHzSine) {
    const AudioFormat format = GetParam();
    const int frames = format.sampleRate * 2;
    PCMResampler resampler;
    const auto result = convertStream(resampler, format, stereoSine(format, 1000, 0.5, 0.5, frames));
    const auto samples = samplesOf(result.bytes);

    // For example, 44100 Hz input runs 88200 frames, which should give 48000 output samples,
    // within 2.
    const double expected = double(frames) * 24000 / format.sampleRate;
    EXPECT_NEAR(double(samples.size()), expected, 2.0);
    EXPECT_NEAR(frequencyOf(samples, 24000), 1000.0, 1.0);
    EXPECT_NEAR(peakOf(samples), 0.5, 0.01);

    // No buffer yields more than its share: ceil(24000 / rate × 1024) frames.
    const auto capacity = qsizetype(std::ceil(24000.0 / format.sampleRate * 1024)) * 2;
    for (qsizetype size : result.bufferSizes)
        EXPECT_LE(size, capacity);
}

INSTANTIATE_TEST_SUITE_P(Formats, PCMResamplerSineTest,
                         ::testing::Values(AudioFormat{48000, 2}, AudioFormat{44100, 2},
                                           AudioFormat{48000, 1}, AudioFormat{16000, 1}));

// Two channels become one by their average.
TEST(PCMResamplerTest, StereoIsMixedByAveraging) {
    const AudioFormat format{48000, 2};
    PCMResampler resampler;
    const auto samples =
        samplesOf(convertStream(resampler, format, stereoSine(format, 1000, 0.6, 0.0, 48000)).bytes);
    // A left channel at 0.6 and a silent right channel average to a peak of 0.3.
    EXPECT_NEAR(peakOf(samples), 0.3, 0.01);
}

// The filter runs on across buffers: converting in buffers gives the same samples as converting
// the whole stream at once (a reset per buffer would put a click at every join).
TEST(PCMResamplerTest, BuffersJoinSeamlessly) {
    const AudioFormat format{44100, 2};
    const auto input = stereoSine(format, 1000, 0.5, 0.5, 44100);
    PCMResampler resampler;
    const auto inBuffers = samplesOf(convertStream(resampler, format, input).bytes);

    auto whole = MonoPcmConverter::create(format, 24000);
    ASSERT_TRUE(whole);
    // The count passed is frames, which for stereo is half the number of samples.
    QByteArray bytes = whole->convert(input.data(), int(input.size() / 2));
    bytes += whole->flush();
    const auto atOnce = samplesOf(bytes);

    ASSERT_EQ(inBuffers.size(), atOnce.size());
    int largest = 0;
    for (std::size_t i = 0; i < atOnce.size(); ++i)
        largest = std::max(largest, std::abs(int(inBuffers[i]) - int(atOnce[i])));
    // A difference of at most one least significant bit is allowed between the two outputs.
    EXPECT_LE(largest, 1);
}

class PCMResamplerLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Debug output for the resampler's category is turned on. The handler is a lambda without
        // captures so it can convert to a function pointer, which is why the messages go into a
        // static vector.
        QLoggingCategory::setFilterRules(QStringLiteral("com.quorvel.PCMResampler.debug=true"));
        s_messages.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            s_messages.push_back(message);
        });
    }
    void TearDown() override {
        // The previous handler and the default filter rules are put back so later tests log as
        // usual.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count(const QString& text) const {
        return int(std::count_if(s_messages.begin(), s_messages.end(),
                                 [&](const QString& message) { return message.startsWith(text); }));
    }

    static inline std::vector<QString> s_messages;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(PCMResamplerLogTest, OneConverterPerFormat) {
    PCMResampler resampler;
    const AudioFormat a{48000, 1}, b{44100, 2};
    // The sequence a, a, b, a makes three converters: one for the first a, one for b, and a new
    // one on returning to a. The repeated a reuses the one it has.
    for (const AudioFormat& format : {a, a, b, a}) {
        const auto bytes = resampler.resample(AudioBuffer(format, 1024));
        ASSERT_TRUE(bytes);
        EXPECT_LE(bytes->size(), qsizetype(std::ceil(24000.0 / format.sampleRate * 1024)) * 2);
    }
    EXPECT_EQ(count(QStringLiteral("PCMResampler: Created new converter — input: ")), 3);
    EXPECT_EQ(count(QStringLiteral("PCMResampler: Created new converter — input: 44100.000000 Hz, 2 ch")), 1);
    EXPECT_EQ(resampler.converterInputFormat(), a);
}

TEST_F(PCMResamplerLogTest, EmptyBufferIsSkippedAfterTheConverterIsMade) {
    PCMResampler resampler;
    // An empty buffer yields nothing, but the converter for its format is still made first.
    EXPECT_FALSE(resampler.resample(AudioBuffer({48000, 1}, 0)));
    EXPECT_EQ(count(QStringLiteral("PCMResampler: Skipping empty buffer (0 frames)")), 1);
    EXPECT_EQ(resampler.converterInputFormat(), (AudioFormat{48000, 1}));
}

// A format no converter can take fails that buffer alone; the working converter stays, and the
// next buffer in the bad format tries again.
TEST_F(PCMResamplerLogTest, RefusedConverterFailsOnlyThatBuffer) {
    PCMResampler resampler;
    ASSERT_TRUE(resampler.resample(AudioBuffer({48000, 1}, 1024)));
    // A rate of 0 cannot be converted. Each attempt fails and is logged again, while the 48000 Hz
    // mono converter stays in place and still works.
    const AudioFormat unusable{0, 1};
    EXPECT_FALSE(resampler.resample(AudioBuffer(unusable, 1024)));
    EXPECT_FALSE(resampler.resample(AudioBuffer(unusable, 1024)));
    EXPECT_EQ(count(QStringLiteral(
                  "PCMResampler: Failed to create AVAudioConverter from 0 Hz, 1 ch to target format")),
              2);
    EXPECT_EQ(resampler.converterInputFormat(), (AudioFormat{48000, 1}));
    EXPECT_TRUE(resampler.resample(AudioBuffer({48000, 1}, 1024)));
}

} // namespace
} // namespace quorvel
