#include "platform/audio/AudioInput.h"

#include "platform/audio/PulseAudioInput.h"

namespace quorvel {

AudioInputFactory defaultAudioInputFactory() {
    return [] { return std::make_unique<PulseAudioInput>(); };
}

} // namespace quorvel
