#pragma once

#include "base/CancelToken.h"
#include "base/PerfTimer.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>

namespace quorvel {

class AppState;

/// Long push-to-talk holds: while the key stays down for more than the long-form interval (5 s)
/// with a live realtime session, the transcript of what was said since the last cut is committed
/// as a segment every interval and typed at once; at the release the rest is taken, every typed
/// segment awaited, and the whole text of the hold cleaned in one piece when clean-up is allowed.
///
///     co_await segments.runTimer(token);                 // the hold's timer task
///     co_await segments.finish(total, localOnly, gen);   // the release of a long hold
///
/// The recording is cut into a new file at every commit, and the files are deleted once the
/// stream has delivered their words; when the stream fails at the release (an error, a dropped
/// session), what it did not deliver is transcribed from those files by the preferred engine.
///
/// The hold's state lives in the controller's long-form fields; this class owns the flows over
/// them. The last part is never lost in silence: when it cannot be transcribed at all the error
/// is shown and the segments already typed stay. Owned by the controller, which it must not outlive. Nothing
/// throws. Main thread only.
class LongFormSegments {
public:
    /// How often `finish` looks whether a segment commit has ended.
    static constexpr std::chrono::milliseconds commitPollInterval{20};

    explicit LongFormSegments(AppState& owner);

    /// The long-form timer: after one interval switches the hold to long-form mode and commits a
    /// segment, then commits one more an interval after each commit ended, while the hold records
    /// outside hands-free mode. Ends early when `token` is cancelled.
    QCoro::Task<> runTimer(CancelToken token);
    /// Takes one segment of the hold; returns at once unless the hold records in long-form mode
    /// and no commit runs.
    QCoro::Task<> commitSegment();
    /// The release of a long hold, after the stop's common head: waits for a running commit,
    /// takes and types the last part, closes the session and the recording, awaits every typed
    /// segment, cleans the whole text when allowed, and returns the controller to idle.
    /// `localOnly` is the switch as read at the release; `generation` the released dictation's.
    QCoro::Task<> finish(PerfTimer total, bool localOnly, quint64 generation);
    /// Securely deletes the segment files whose words no commit has delivered yet (a cancel, a
    /// reset, or once a commit has delivered them).
    void discardUncommittedAudio();

private:
    /// Closes the recording's current file at a segment's cut and opens the next one.
    void cutRecording();

    AppState& m_owner;
    /// Files cut since the last commit that delivered text, oldest first.
    QStringList m_uncommittedFiles;
};

} // namespace quorvel
