#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace quorvel {

class MonoPcmConverter;

/// Turns captured buffers into the bytes of the realtime speech stream: 16-bit signed
/// little-endian samples, one channel, 24,000 a second, no header.
///
///     PCMResampler resampler;
///     if (auto bytes = resampler.resample(*buffer)) send(*bytes);   // every buffer of a stream
///     if (auto tail = resampler.flush()) send(*tail);                // when the stream ends
///
/// One converter serves as long as the buffers keep their format; a buffer in another format (a
/// device change) gets a new one. The converter's filter runs on across buffers, so the joins are
/// seamless; `flush()` returns the last few milliseconds still inside it and starts a new stream.
/// A converter that cannot be made is an error for that buffer: the output is never at any other
/// rate than 24 kHz.
///
/// Never throws: every failure is logged (category "com.quorvel.PCMResampler") and yields
/// nothing for that buffer. Not thread-safe: one thread (the capture thread) at a time.
class PCMResampler final {
public:
    static constexpr int targetSampleRate = 24'000;
    static constexpr int targetChannelCount = 1;

    PCMResampler();
    ~PCMResampler();
    PCMResampler(const PCMResampler&) = delete;
    PCMResampler& operator=(const PCMResampler&) = delete;

    /// The converted bytes of `buffer` (at most ceil(24000 / rate × frames) frames), or nothing
    /// when the buffer is empty or the conversion fails.
    std::optional<QByteArray> resample(const AudioBuffer& buffer);
    /// Ends the stream: the bytes still inside the converter, or nothing when there are none.
    std::optional<QByteArray> flush();

    /// The format the current converter was made for; nothing before the first buffer.
    std::optional<AudioFormat> converterInputFormat() const { return m_converterInputFormat; }

private:
    std::unique_ptr<MonoPcmConverter> m_converter;
    std::optional<AudioFormat> m_converterInputFormat;
};

} // namespace quorvel
