#pragma once

#include "platform/audio/AudioFormat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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
/// recorder's ".m4a"). The audio ends where the stream's duration says (the container's edit
/// list), so the encoder's padding after the last sample is not part of it. Mixing down to one
/// channel takes the plain average of the channels.
///
/// Whole files, as float samples at the stream's own rate and channel count, or mono at a rate:
///
///     QString error;
///     if (auto audio = AudioFileReader::read(path, &error)) use(audio->samples);
///
/// Returns nothing, with the reason in `error`, when the file cannot be opened or decoded.
///
/// Block by block, as mono signed 16-bit samples (a speech model's input), so a long recording is
/// never held in memory at once:
///
///     const auto outcome = AudioFileReader::readMonoBlocks(path, 16000,
///         [&] { return stop.stop_requested(); },
///         [&](std::span<const std::int16_t> block) { feed(block); },
///         &error);
///
/// Synchronous, on the calling thread; any thread.
class AudioFileReader {
public:
    enum class Outcome {
        finished, ///< every sample of the stream was handed on
        stopped,  ///< `shouldStop` asked to end early
        failed,   ///< the file cannot be opened or decoded; the reason is in `error`
    };

    static std::optional<DecodedAudio> read(const QString& path, QString* error = nullptr);
    static std::optional<DecodedAudio> readMono(const QString& path, int sampleRate,
                                                QString* error = nullptr);

    /// Hands the samples to `sink` as they are decoded. `shouldStop`, when given, is asked before
    /// the file is opened and before each packet is read; when it returns true reading ends with
    /// `stopped` (the blocks handed on until then stay handed on).
    static Outcome readMonoBlocks(const QString& path, int sampleRate,
                                  const std::function<bool()>& shouldStop,
                                  const std::function<void(std::span<const std::int16_t>)>& sink,
                                  QString* error = nullptr);
};

} // namespace quorvel
