/*
 * Converts captured buffers to mono 16-bit PCM at the target rate through one converter cached per
 * input format. resample() rebuilds that converter only when the format changes, sizes the output
 * from the rate ratio, and logs every failure or empty result before returning nothing. flush()
 * drains what the cached converter still holds.
 */
#include "speech/audio/PCMResampler.h"

#include "base/ComponentLog.h"
#include "platform/audio/MonoPcmConverter.h"

#include <cmath>
#include <cstdint>

namespace quorvel {

namespace {

const ComponentLog& resamplerLog() {
    static const ComponentLog log("PCMResampler", "PCMResampler: ");
    return log;
}

} // namespace

PCMResampler::PCMResampler() = default;
PCMResampler::~PCMResampler() = default;

std::optional<QByteArray> PCMResampler::resample(const AudioBuffer& buffer) {
    const AudioFormat format = buffer.format();
    // A converter is made for the first buffer and on any format change. On failure the old
    // converter and format are kept, so the next buffer in the new format tries again.
    if (!m_converter || !m_converterInputFormat || *m_converterInputFormat != format) {
        QString reason;
        auto converter = MonoPcmConverter::create(format, targetSampleRate, &reason);
        if (!converter) {
            resamplerLog().error(QStringLiteral("Failed to create AVAudioConverter from %1 to target format")
                                     .arg(format.description()));
            return std::nullopt;
        }
        m_converter = std::move(converter);
        m_converterInputFormat = format;
        resamplerLog().debug(QString::asprintf("Created new converter — input: %f Hz, %u ch",
                                               double(format.sampleRate), unsigned(format.channelCount)));
    }

    // Output frames for the rate ratio, rounded up: 1024 frames at 48,000 Hz give ceil(512) = 512,
    // and at 44,100 Hz give ceil(557.3) = 558.
    const double capacity =
        std::ceil(double(targetSampleRate) / double(format.sampleRate) * double(buffer.frameCount()));
    const auto capacityFrames = static_cast<std::uint32_t>(capacity);
    if (capacityFrames == 0) {
        resamplerLog().debug(QStringLiteral("Skipping empty buffer (0 frames)"));
        return std::nullopt;
    }

    QByteArray bytes = m_converter->convert(buffer.data(), buffer.frameCount(), int(capacityFrames));
    // The error string is checked before the byte count, so a real failure is logged as an error
    // and not taken for filter warm-up.
    if (!m_converter->errorString().isEmpty()) {
        resamplerLog().error(QStringLiteral("Conversion error — %1").arg(m_converter->errorString()));
        return std::nullopt;
    }
    if (bytes.isEmpty()) {
        // Status 1, "input ran dry": a buffer shorter than the filter's delay only fills the
        // filter; its samples come out with the next buffer, so this is no fault.
        resamplerLog().debug(QStringLiteral("Conversion produced no frames (status: 1)"));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> PCMResampler::flush() {
    // Before any buffer there is no converter, so there is nothing to drain.
    if (!m_converter)
        return std::nullopt;
    QByteArray bytes = m_converter->flush();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace quorvel
