#pragma once

#include "base/CancelToken.h"
#include "core/DictationRecord.h"
#include "system/HotkeyAction.h"

#include <QString>

#include <map>
#include <optional>

namespace quorvel {

class AudioRecorder;

/// The controller's book of its dictations: which one is current, what each took at its start,
/// whether its start is still under way, which one holds the recorder, which press started which,
/// and how an ending lets go of its recording.
///
///     const quint64 generation = ledger.begin(target, clock.now());   // a press starts one
///     ledger.takeRecorder(clock.now());                               // its recording begins
///     if (ledger.endStart()) ...                                      // released meanwhile: stop
///     const DictationRecord own = ledger.released(clock.now());       // the release's copy
///     ...  transcribe the file  ...
///     ledger.discardRecordingOf(file, own.generation);
///
/// Every start and every cancel begins a new generation; an ending changes the controller's
/// shared state only while its generation is current. The recorder (and the realtime stream) is
/// the dictation's whose start last took it: a cancel leaves it to the dictation it cancelled,
/// whose stop may still be under way, and only a newer start takes it away. An ending reads from
/// here what it still holds, never from what the recorder names: while a newer press waits for
/// the microphone, the recorder still names the older dictation's file.
///
/// Main thread only; the recorder must outlive the ledger.
class DictationLedger {
public:
    explicit DictationLedger(AudioRecorder& recorder);

    // ---- Generations and records ----
    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    /// Makes a new dictation current, its start under way: its record holds `target` and `now`,
    /// and whether it began as a hands-free dictation. Returns its generation.
    quint64 begin(std::optional<FocusedAppInfo> target, Clock::TimePoint now, bool handsFree = false);
    /// A cancel: no dictation still under way is current any more, and a start under way is over.
    void cancel();
    /// A dictation newer than the one of `generation` has begun since (a cancel alone is none).
    bool hasBegunAfter(quint64 generation) const { return m_begunGeneration > generation; }
    /// What the current dictation took at its start.
    const DictationRecord& current() const { return m_current; }
    /// The selection a command-mode start read.
    void setSelection(std::optional<QString> selection);
    /// A copy of the current record under the current generation, for work that goes on whatever
    /// newer dictations begin meanwhile.
    DictationRecord snapshot() const;
    /// The same, with the recording's length up to `releasedAt`.
    DictationRecord released(Clock::TimePoint releasedAt) const;

    // ---- The start ----
    /// The current dictation's start is under way (between `begin` and `endStart` or a cancel).
    bool isStarting() const { return m_starting; }
    /// Ends the start; true when a release came meanwhile and the dictation is to stop now.
    bool endStart();
    /// The start under way is a recording of hands-free mode: it began in the mode (a session's
    /// first recording or a restart), or the mode was turned on while it waited.
    bool isStartingHandsFree() const { return m_starting && m_startingHandsFree; }
    /// The mode was turned on: a start under way is the mode's recording from now on, and a
    /// release kept for it no longer stops it.
    void adoptStartForHandsFree();
    /// A release during the start: kept for `endStart`, and the start's wait for the stream ended
    /// so the microphone is not held open for a slow connection. False when no start is under way.
    bool deferRelease();
    /// The start under way is given up (the end of the mode it began in): its wait for the stream
    /// ends, and the start is over. False when no start is under way.
    bool abandonStart();
    /// The start's wait for the realtime stream: cancelled by a release or an abandon during the
    /// start, also one that came before the wait began (while the microphone was opening).
    CancelToken streamStartToken();

    // ---- The recorder ----
    /// The current dictation's recording begins at `now`: the recorder and the stream are its own
    /// from here on, and an ending of an older dictation leaves them alone.
    void takeRecorder(Clock::TimePoint now);
    /// No dictation newer than the one of `generation` has taken the recorder.
    bool ownsRecording(quint64 generation) const { return generation == m_recordingGeneration; }
    /// Wipes the recording of the dictation of `generation`: `file` (what its stop returned) is
    /// securely deleted; the recorder's kept samples too while that dictation still holds an idle
    /// recorder. A newer press's recording, or its start still waiting for the microphone, is
    /// never touched.
    void discardRecordingOf(const std::optional<QString>& file, quint64 generation);

    // ---- Presses ----
    /// Notes the dictation the down of `action` started; nothing when it started none.
    void notePress(HotkeyAction action, std::optional<quint64> started);
    /// The dictation the down of `action` started, forgotten from now on.
    std::optional<quint64> takePress(HotkeyAction action);

private:
    /// Ends the stream start's wait, now or as soon as it begins.
    void endStreamStart();

    AudioRecorder& m_recorder;
    quint64 m_generation = 0;
    // The generation of the dictation that began last.
    quint64 m_begunGeneration = 0;
    // The generation of the dictation whose start last took the recorder and the stream.
    quint64 m_recordingGeneration = 0;
    // The current dictation's own record; endings work from the copy they took.
    DictationRecord m_current;
    bool m_starting = false;
    bool m_startingHandsFree = false;
    bool m_releasePending = false;
    // A release or an abandon came during the start: its stream start is not to wait.
    bool m_streamStartEnded = false;
    std::optional<CancelSource> m_streamStartCancel;
    // The dictation each held shortcut's down started, for an abandoned press to end.
    std::map<HotkeyAction, quint64> m_startedByPress;
};

} // namespace quorvel
