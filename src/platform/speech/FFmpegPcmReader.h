#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace quorvel {

/// Decodes the first audio stream of a file (the recorder's ".m4a", or anything else FFmpeg
/// reads) into 16 kHz mono signed 16-bit PCM, the input of the speech model, and hands it on
/// block by block as it is decoded, so the whole recording is never held in memory at once.
///
///     FFmpegPcmReader::Outcome outcome = FFmpegPcmReader::read(path,
///         [&] { return stop.stop_requested(); },
///         [&](std::span<const std::int16_t> block) { feed(block); },
///         &error);
///
/// `shouldStop` is asked before each block is read; when it returns true reading ends with
/// `stopped`. Synchronous, on the calling thread; any thread.
class FFmpegPcmReader {
public:
    static constexpr int sampleRate = 16000;

    enum class Outcome {
        finished, ///< every sample of the stream was handed on
        stopped,  ///< `shouldStop` asked to end early
        failed,   ///< the file cannot be opened or decoded; the reason is in `error`
    };

    static Outcome read(const QString& path, const std::function<bool()>& shouldStop,
                        const std::function<void(std::span<const std::int16_t>)>& sink,
                        QString* error = nullptr);
};

} // namespace quorvel
