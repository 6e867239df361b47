#pragma once

#include "base/CancelToken.h"
#include "base/PerfTimer.h"

#include <QCoro/QCoroTask>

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
/// The hold's state lives in the controller's long-form fields; this class owns the flows over
/// them. Segments come only from the realtime session (the recording is discarded at the end).
/// The last part is never lost in silence: when it cannot be transcribed the error is shown and
/// the segments already typed stay. Owned by the controller, which it must not outlive. Nothing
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

private:
    AppState& m_owner;
};

} // namespace quorvel
