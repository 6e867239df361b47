#include "platform/desktop/PulseAudioMicrophoneCheck.h"

#include "base/OffMainThread.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/PulseAudioServer.h"

namespace quorvel {

// The openers' pool rather than the global one: its threads are the ones meant to wait on a hung
// sound server, so a check never holds up other background work.
QCoro::Task<bool> PulseAudioMicrophoneCheck::inputDeviceAvailable() {
    const bool available =
        co_await offMainThread<bool>([] { return PulseAudioServer::hasInputSource(); }, audioInputOpeners());
    co_return available;
}

} // namespace quorvel
