#include "platform/desktop/PulseAudioMicrophoneCheck.h"

#include "base/OffMainThread.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/PulseAudioServer.h"

namespace quorvel {

QCoro::Task<bool> PulseAudioMicrophoneCheck::inputDeviceAvailable() {
    const Answer answer = co_await inputDevice();
    co_return answer.available;
}

// The openers' pool rather than the global one: its threads are the ones meant to wait on a hung
// sound server, so a check never holds up other background work.
QCoro::Task<MicrophoneCheck::Answer> PulseAudioMicrophoneCheck::inputDevice() {
    const PulseAudioServer::InputSourceAnswer found =
        co_await offMainThread<PulseAudioServer::InputSourceAnswer>(
            [] { return PulseAudioServer::findInputSource(); }, audioInputOpeners());
    QString problem = found.serverProblem;
    // The server's reasons are phrases; a row shows a sentence.
    if (!problem.isEmpty() && !problem.endsWith(QLatin1Char('.')))
        problem += QLatin1Char('.');
    co_return Answer{found.found, problem};
}

} // namespace quorvel
