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
        // Asked off the main thread, since making an input waits for the sound server. Without
        // one there is nothing to warm up for; a press meanwhile says why.
        format = co_await probeInputFormat(m_services.inputProbe);
        if (token.isCancelled())
            co_return;
    }
    if ((streaming && format.channelCount == 0) || token.isCancelled())
        co_return;
    co_await speech.preWarmIfNeeded(format, token);
}

} // namespace quorvel
