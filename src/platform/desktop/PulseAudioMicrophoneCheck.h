#pragma once

#include "platform/desktop/MicrophoneCheck.h"

namespace quorvel {

/// MicrophoneCheck through the sound server: a server answers and lists at least one source that
/// is not a monitor of an output. Asked on a new connection each time, so the answer follows a
/// server that restarted or came up late. The question waits on a thread of the audio openers'
/// pool; a server that does not answer is "no input" after at most its time-outs, and
/// `inputDevice()` then names the server as a failed recording start does.
class PulseAudioMicrophoneCheck final : public MicrophoneCheck {
public:
    QCoro::Task<bool> inputDeviceAvailable() override;
    QCoro::Task<Answer> inputDevice() override;
};

} // namespace quorvel
