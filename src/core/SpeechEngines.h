#pragma once

#include "core/DictationTranscriber.h"

namespace quorvel {

class RealtimeTranscriptionEngine;
class TranscriptionManager;

/// The speech side of the dictation controller over the application's engines: the transcription
/// manager for files and the preference, the realtime engine for the live stream.
///
/// Streaming wires the recorder's buffers into the realtime engine (also before its session is
/// ready: the engine holds them), then takes over a ready pre-warmed session opened with the
/// current settings or starts one. Both
/// engines must outlive this object and the recorder's stream. Main thread.
class SpeechEngines final : public DictationTranscriber {
public:
    SpeechEngines(TranscriptionManager* manager, RealtimeTranscriptionEngine* realtime);

    TranscriptionEnginePreference preferredEngine() const override;
    void setPreferredEngine(TranscriptionEnginePreference preference) override;
    /// Throws `TranscriptionError::engineUnavailable` when the recorder does not capture.
    QCoro::Task<> startStreaming(AudioRecorder* recorder, CancelToken cancel = {}) override;
    bool isRealtimeSessionReady() const override;
    QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel = {}) override;
    void cancelRealtimeSession() override;
    QCoro::Task<QString> finalizeSegment(CancelToken cancel = {}) override;
    void resetForNextUtterance() override;
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel = {}) override;
    QCoro::Task<> preWarmIfNeeded(AudioFormat inputFormat, CancelToken cancel = {}) override;

private:
    TranscriptionManager* m_manager;
    RealtimeTranscriptionEngine* m_realtime;
};

} // namespace quorvel
