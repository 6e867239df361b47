#include "platform/desktop/PulseAudioMicrophoneCheck.h"

#include "platform/audio/PulseAudioServer.h"

namespace quorvel {

bool PulseAudioMicrophoneCheck::inputDeviceAvailable() {
    return PulseAudioServer::hasInputSource();
}

} // namespace quorvel
