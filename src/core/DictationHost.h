#pragma once

#include "core/DictationRecord.h"
#include "core/RecordingState.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvel {

class ModelContainer;

/// What the controller's helpers (the listener start-up, the text delivery, the hands-free
/// session and the long-hold segments) may see of the dictation controller and do to it. The
/// controller implements it; the helpers never reach its fields, and a test can stand in for it.
///
/// Every ending of a dictation changes the shared state only while its generation is current, and
/// touches the recorder and the realtime session only while its dictation owns them:
///
///     const quint64 generation = host.dictationGeneration();
///     co_await somethingLong();
///     if (host.ownsRecording(generation))
///         recorder.stopRecording();
///     if (host.isCurrent(generation))
///         host.setRecordingState(RecordingState::idle);
///
/// Main thread only.
class DictationHost {
public:
    /// Changes with every start and every cancel.
    virtual quint64 dictationGeneration() const = 0;
    bool isCurrent(quint64 generation) const { return generation == dictationGeneration(); }

    /// No dictation newer than the one of `generation` has started: the recorder and the realtime
    /// session are still that dictation's to stop and close. A cancel leaves them to the
    /// dictation it cancelled, whose stop may still be under way.
    virtual bool ownsRecording(quint64 generation) const = 0;
    /// A dictation newer than the one of `generation` has begun since; a cancel alone is none, so
    /// a stop that a cancel overtook may still put its own text in place.
    virtual bool hasBegunAfter(quint64 generation) const = 0;
    /// Wipes the recording of the dictation of `generation`: `file`, what its stop returned, is
    /// securely deleted; the recorder's kept samples too while that dictation still holds an idle
    /// recorder. A newer press's recording, or its start still waiting for the microphone, is
    /// never touched.
    virtual void discardRecordingOf(const std::optional<QString>& file, quint64 generation) = 0;

    virtual RecordingState recordingState() const = 0;
    /// A dictation's start is under way: the state says `recording`, but its recording has not
    /// begun, and the recorder still shows what the previous one left.
    virtual bool isStarting() const = 0;
    virtual void setRecordingState(RecordingState state) = 0;
    virtual bool isHandsFreeMode() const = 0;
    virtual void setHandsFreeMode(bool on) = 0;
    /// What the current dictation took at its start (its target, its selection). A helper that
    /// finishes a dictation later keeps a copy taken while that dictation was current.
    virtual DictationRecord currentDictation() const = 0;
    /// The store of history, snippets, styles and the dictionary; may be null.
    virtual ModelContainer* modelContainer() const = 0;

    /// Starts a dictation from idle; returns at once in any other state.
    virtual QCoro::Task<> startDictation() = 0;
    /// Shows `message` to the user as the dictation's failure.
    virtual void reportError(QString message) = 0;
    /// Takes `message` back when it is the one shown: it no longer holds.
    virtual void withdrawError(const QString& message) = 0;
    /// Tells the user `message` once, without putting it in the failure's place.
    virtual void sayNotice(const QString& message) = 0;
    /// Publishes the final text of a dictation (the current and the last transcription).
    virtual void showTranscription(const QString& text) = 0;
    /// Words of a hands-free session or a long hold whose paste reached no window: they are the
    /// last transcription from now on, which Paste Last Transcript types.
    virtual void keepForPaste(const QString& words) = 0;
    virtual void clearSelectedTextForCommand() = 0;
    /// Resumes the media players the dictation paused.
    virtual void resumeMedia() = 0;
    virtual void hideIndicator() = 0;
    /// Opens a realtime session ahead of the next dictation.
    virtual void schedulePreWarm() = 0;

protected:
    ~DictationHost() = default;
};

} // namespace quorvel
