#include "platform/audio/AudioInput.h"

#include "platform/audio/QtAudioInput.h"

namespace quorvel {

AudioInputFactory defaultAudioInputFactory() {
    return [] { return std::make_unique<QtAudioInput>(); };
}

} // namespace quorvel
