#include "core/RealtimePreWarm.h"

#include "core/DictationServices.h"
#include "core/DictationTranscriber.h"
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

RealtimePreWarm::RealtimePreWarm(const DictationServices& services)
    : m_services(services) {}

void RealtimePreWarm::schedule() {
    QPointer<RealtimePreWarm> self(this);
    m_task.restart(
        [self](CancelToken token) -> QCoro::Task<> {
            if (self)
                co_await self->run(token);
        },
        QStringLiteral("AppState pre-warm"));
}

QCoro::Task<> RealtimePreWarm::run(CancelToken token) {
    // The transcriber decides whether there is a session to open, and only a streaming preference
    // has one: the sound server is asked for the microphone's format only then.
    DictationTranscriber& speech = *m_services.transcriptionManager;
    const bool streaming = streams(speech.preferredEngine());
    AudioInput* running = m_services.audioRecorder->audioEngine();
    // A session that a dictation under an earlier, streaming preference kept open serves nobody
    // now; with a recording under way it may still be that dictation's.
    if (!streaming && !running && speech.isRealtimeSessionReady())
        speech.cancelRealtimeSession();
    AudioFormat format;
    if (running) {
        format = running->format();
    } else if (streaming && m_services.inputProbe) {
        try {
            if (const std::unique_ptr<AudioInput> probe = m_services.inputProbe())
                format = probe->format();
        } catch (const AudioInputError&) {
            // No sound server just now: nothing to warm up for. A press meanwhile says why.
        }
    }
    if ((streaming && format.channelCount == 0) || token.isCancelled())
        co_return;
    co_await speech.preWarmIfNeeded(format, token);
}

} // namespace quorvel
