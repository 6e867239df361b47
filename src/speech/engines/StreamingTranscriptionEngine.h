#pragma once

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioFormat.h"
#include "speech/engines/TranscriptionEngine.h"

namespace quorvel {

/// An engine that transcribes while the user speaks: a session is started, fed with microphone
/// buffers as they are captured, and finalized into the transcript when the user stops.
///
///     co_await engine->startSession(recorder.format(), token);
///     recorder.onBuffer = [engine](const AudioBuffer& b) { engine->appendAudio(b); };
///     ...
///     const QString text = co_await engine->finalizeStreamingTranscription(token);
///
/// `startSession` and `finalizeStreamingTranscription` run on the main thread and fail with
/// `TranscriptionError`, or end with `Cancelled`. `cancelSession` drops the session at once.
class StreamingTranscriptionEngine : public TranscriptionEngine {
public:
    /// Opens a session for audio in `inputFormat` (the microphone's format). Throws on failure.
    virtual QCoro::Task<void> startSession(AudioFormat inputFormat, CancelToken cancel) = 0;

    /// Feeds one captured buffer. Called on the audio thread; never blocks for long and never
    /// fails (audio that arrives before the session is ready is kept and sent later).
    virtual void appendAudio(const AudioBuffer& buffer) = 0;

    /// Ends the audio of the session and returns its transcript. Throws on failure.
    virtual QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel) = 0;

    /// Drops the session and any audio not yet sent. Main thread; safe when no session runs.
    virtual void cancelSession() = 0;
};

} // namespace quorvel
