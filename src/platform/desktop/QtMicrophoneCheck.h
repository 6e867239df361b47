#pragma once

#include "platform/desktop/MicrophoneCheck.h"

namespace quorvel {

/// MicrophoneCheck through Qt Multimedia: at least one audio input device is listed (with
/// PulseAudio, one source of the server).
class QtMicrophoneCheck final : public MicrophoneCheck {
public:
    bool inputDeviceAvailable() override;
};

} // namespace quorvel
