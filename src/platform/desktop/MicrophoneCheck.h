#pragma once

namespace quorvel {

/// Whether the machine offers an audio input the application can record. Synchronous, main thread.
class MicrophoneCheck {
public:
    virtual ~MicrophoneCheck() = default;
    virtual bool inputDeviceAvailable() = 0;
};

} // namespace quorvel
