/*
 * Adapts the dictation controller's transcriber interface to the transcription manager and the
 * realtime engine by forwarding each call. Files and the preference go to the manager; streaming,
 * readiness, finalizing and pre-warming go to the realtime engine. The two finalize calls differ
 * only in what the engine does after the commit: a full finalize stops the audio, a segment keeps
 * streaming for the next utterance.
 */
#include "core/SpeechEngines.h"

#include "speech/audio/AudioRecorder.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionError.h"
#include "speech/engines/TranscriptionManager.h"

namespace quorvel {

SpeechEngines::SpeechEngines(TranscriptionManager* manager, RealtimeTranscriptionEngine* realtime)
    : m_manager(manager)
    , m_realtime(realtime) {}

TranscriptionEnginePreference SpeechEngines::preferredEngine() const {
    return m_manager->preferredEngine();
}

void SpeechEngines::setPreferredEngine(TranscriptionEnginePreference preference) {
    m_manager->setPreferredEngine(preference);
}

QCoro::Task<> SpeechEngines::startStreaming(AudioRecorder* recorder, CancelToken cancel) {
    AudioInput* input = recorder->audioEngine();
    // Checked before the buffer callback is replaced, so a recorder without a running input keeps
    // its earlier callback.
    if (!input)
        throw TranscriptionError::engineUnavailable();
    const AudioFormat format = input->format();
    RealtimeTranscriptionEngine* realtime = m_realtime;
    // Captures the engine pointer, not this object; buffers that arrive before startSession
    // completes are handed to the engine as well.
    recorder->setOnBuffer([realtime](const AudioBuffer& buffer) { realtime->appendAudio(buffer); });
    // The engine takes over a ready pre-warmed session only when it was opened with the current
    // settings (the language, the credential); otherwise it connects afresh.
    co_await realtime->startSession(format, cancel);
}

bool SpeechEngines::isRealtimeSessionReady() const {
    return m_realtime->isConnectedAndReady();
}

QCoro::Task<QString> SpeechEngines::finalizeStreamingTranscription(CancelToken cancel) {
    const QString text = co_await m_realtime->finalizeStreamingTranscription(
        RealtimeTranscriptionEngine::AfterCommit::stopAudio, cancel);
    co_return text;
}

void SpeechEngines::cancelRealtimeSession() {
    m_realtime->cancelSession();
}

QCoro::Task<QString> SpeechEngines::finalizeSegment(CancelToken cancel) {
    const QString text = co_await m_realtime->finalizeStreamingTranscription(
        RealtimeTranscriptionEngine::AfterCommit::keepStreaming, cancel);
    co_return text;
}

void SpeechEngines::resetForNextUtterance() {
    m_realtime->resetForNextUtterance();
}

QCoro::Task<QString> SpeechEngines::transcribe(QString audioFilePath, std::optional<QString> language,
                                               CancelToken cancel) {
    const QString text = co_await m_manager->transcribe(audioFilePath, language, cancel);
    co_return text;
}

QCoro::Task<> SpeechEngines::preWarmIfNeeded(AudioFormat inputFormat, CancelToken cancel) {
    // The preference is read again here, so a switch to a non-streaming engine after a schedule
    // opens nothing; the token is only checked before the call, not passed on to preWarm.
    if (!streams(m_manager->preferredEngine()) || cancel.isCancelled())
        co_return;
    co_await m_realtime->preWarm(inputFormat);
}

} // namespace quorvel
