#pragma once

#include "platform/desktop/MicrophoneCheck.h"

namespace quorvel {

/// MicrophoneCheck through the sound server: a server answers and lists at least one source that
/// is not a monitor of an output. Asked on a new connection each time, so the answer follows a
/// server that restarted or came up late. Blocks for at most two seconds.
class PulseAudioMicrophoneCheck final : public MicrophoneCheck {
public:
    bool inputDeviceAvailable() override;
};

} // namespace quorvel
