#pragma once

#include "platform/audio/AudioFormat.h"

#include <memory>
#include <span>
#include <vector>

namespace quorvel {

/// One block of captured audio: `frameCount()` frames of interleaved 32-bit float samples in
/// `format()`. Capture delivers each buffer once as an `AudioBufferPtr`; whoever keeps it holds
/// the same object (the recorder keeps them so it can wipe the samples later), so readers on other
/// threads must be finished with a buffer before anyone writes to it.
class AudioBuffer {
public:
    AudioBuffer(AudioFormat format, int frameCount);
    /// A buffer holding a copy of `interleaved` (its size a multiple of the channel count).
    AudioBuffer(AudioFormat format, std::span<const float> interleaved);

    AudioFormat format() const { return m_format; }
    int frameCount() const { return m_frameCount; }
    int channelCount() const { return m_format.channelCount; }

    float* data() { return m_samples.data(); }
    const float* data() const { return m_samples.data(); }
    std::span<const float> samples() const { return m_samples; }
    float sample(int frame, int channel) const {
        return m_samples[std::size_t(frame) * channelCount() + channel];
    }

    /// Overwrites every sample with zero (frame count × channels × 4 bytes).
    void zeroFill();

private:
    AudioFormat m_format;
    int m_frameCount = 0;
    std::vector<float> m_samples;
};

using AudioBufferPtr = std::shared_ptr<AudioBuffer>;

} // namespace quorvel
