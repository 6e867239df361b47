#pragma once

#include "platform/audio/AudioFormat.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

/// Audio decoded from a file: interleaved 32-bit float samples in `format`.
struct DecodedAudio {
    AudioFormat format;
    std::vector<float> samples;

    std::size_t frameCount() const {
        return format.channelCount > 0 ? samples.size() / std::size_t(format.channelCount) : 0;
    }
};

/// Decodes the first audio stream of a file (any container and codec FFmpeg reads, such as the
/// recorder's ".m4a") into float samples at the stream's own rate and channel count, or, when
/// `sampleRate` is given, resampled to that rate and mixed down to one channel (the average of the
/// channels).
///
///     QString error;
///     if (auto audio = AudioFileReader::read(path, &error)) use(audio->samples);
///
/// Returns nothing, with the reason in `error`, when the file cannot be opened or decoded.
/// Synchronous; any thread.
class AudioFileReader {
public:
    static std::optional<DecodedAudio> read(const QString& path, QString* error = nullptr);
    static std::optional<DecodedAudio> readMono(const QString& path, int sampleRate,
                                                QString* error = nullptr);

private:
    static std::optional<DecodedAudio> decode(const QString& path, int sampleRate, bool mono, QString* error);
};

} // namespace quorvel
