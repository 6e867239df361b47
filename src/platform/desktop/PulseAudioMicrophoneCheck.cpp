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
    // The task is made in a statement of its own: g++ 12 may destroy a closure built inside a
    // co_await expression twice.
    auto finding = offMainThread<PulseAudioServer::InputSourceAnswer>(
        [] { return PulseAudioServer::findInputSource(); }, audioInputOpeners());
    const PulseAudioServer::InputSourceAnswer found = co_await std::move(finding);
    QString problem = found.serverProblem;
    // The server's reasons are phrases; a row shows a sentence.
    if (!problem.isEmpty() && !problem.endsWith(QLatin1Char('.')))
        problem += QLatin1Char('.');
    co_return Answer{found.found, problem};
}

} // namespace quorvel
