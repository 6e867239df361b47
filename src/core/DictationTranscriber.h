#pragma once

#include "base/CancelToken.h"
#include "platform/audio/AudioFormat.h"
#include "speech/engines/TranscriptionEnginePreference.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvel {

class AudioRecorder;

/// What the dictation controller needs of the speech side: the engine preference, the realtime
/// stream of a running recording, and the transcription of a finished recording file with the
/// preference's fallbacks (cloud upload, on-device recognition).
///
///     co_await speech.startStreaming(recorder);             // streaming and hybrid only
///     const QString text = co_await speech.finalizeStreamingTranscription();
///     const QString fromFile = co_await speech.transcribe(path, std::nullopt);
///
/// Failures are `TranscriptionError` (its message is shown to the user); `Cancelled` ends an
/// operation whose token fired. Main thread only.
class DictationTranscriber {
public:
    virtual ~DictationTranscriber() = default;

    virtual TranscriptionEnginePreference preferredEngine() const = 0;
    /// Stores the preference; it is used by the next operation that reads it.
    virtual void setPreferredEngine(TranscriptionEnginePreference preference) = 0;

    /// Feeds the running recorder's buffers to the realtime engine, taking over a ready
    /// pre-warmed session or opening a new one. Throws when no session can be had.
    virtual QCoro::Task<> startStreaming(AudioRecorder* recorder, CancelToken cancel = {}) = 0;
    /// A realtime session is connected and ready for audio.
    virtual bool isRealtimeSessionReady() const = 0;
    /// Sends the rest of the streamed audio, commits it and returns its transcript (possibly
    /// empty). Throws on any failure, its own wait for the transcript included.
    virtual QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel = {}) = 0;
    /// Closes the realtime session and drops its audio; a waiting finalize ends with
    /// cancellation. Safe when no session runs.
    virtual void cancelRealtimeSession() = 0;
    /// Commits the audio streamed since the last cut and returns its transcript, while the
    /// session and the recorder's stream stay open for what follows (hands-free utterances, the
    /// segments of a long hold). Throws as `finalizeStreamingTranscription`. Without an override
    /// it is that finalize.
    virtual QCoro::Task<QString> finalizeSegment(CancelToken cancel = {}) {
        return finalizeStreamingTranscription(std::move(cancel));
    }
    /// After a segment: forgets its transcript pieces so the next finalize covers only what
    /// follows; the session stays open. Nothing without an override.
    virtual void resetForNextUtterance() {}

    /// Transcribes the recording at `audioFilePath` with the engine of the preference.
    virtual QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                            CancelToken cancel = {}) = 0;
    /// Opens a realtime session ahead of recording for the streaming and hybrid preferences;
    /// nothing for the others. Never throws.
    virtual QCoro::Task<> preWarmIfNeeded(AudioFormat inputFormat, CancelToken cancel = {}) = 0;
};

} // namespace quorvel
