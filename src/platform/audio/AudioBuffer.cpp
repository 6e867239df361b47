/*
 * Sets up the sample storage of an audio block. Negative frame or channel counts become zero, so
 * the interleaved vector holds frames times channels floats.
 */
#include "platform/audio/AudioBuffer.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

AudioBuffer::AudioBuffer(AudioFormat format, int frameCount)
    : m_format(format)
    , m_frameCount(std::max(frameCount, 0))
    , m_samples(std::size_t(m_frameCount) * std::max(format.channelCount, 0), 0.0f) {}

// Only whole frames are kept. For example, with 2 channels and 1025 floats, 512 frames are copied
// and the last float is dropped.
AudioBuffer::AudioBuffer(AudioFormat format, std::span<const float> interleaved)
    : m_format(format)
    , m_frameCount(format.channelCount > 0 ? int(interleaved.size() / std::size_t(format.channelCount)) : 0)
    , m_samples(interleaved.begin(), interleaved.begin() + std::ptrdiff_t(std::size_t(m_frameCount) *
                                                                          std::max(format.channelCount, 0))) {
}

void AudioBuffer::zeroFill() {
    if (!m_samples.empty())
        std::memset(m_samples.data(), 0, m_samples.size() * sizeof(float));
}

} // namespace quorvel
