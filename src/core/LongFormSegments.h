#pragma once

#include "base/CancelToken.h"
#include "base/PerfTimer.h"
#include "core/OrderedInsertions.h"
#include "core/RestartableTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>

namespace quorvel {

class DictationHost;
class TextDelivery;
struct DictationServices;

/// Long push-to-talk holds: while the key stays down for more than the long-form interval (5 s)
/// with a live realtime session, the transcript of what was said since the last cut is committed
/// as a segment every interval and typed at once; at the release the rest is taken, every typed
/// segment awaited, and the whole text of the hold cleaned in one piece when clean-up is allowed.
///
///     segments.arm();                                    // a hold that streams has started
///     if (segments.isActive())                           // at the release
///         co_await segments.finish(total, localOnly, generation);
///
/// The recording is cut into a new file at every commit, and the files are deleted once the
/// stream has delivered their words; when the stream fails at the release (an error, a dropped
/// session), what it did not deliver is transcribed from those files by the preferred engine.
///
/// The hold's timer, text, typed pieces and flags live here; the controller (`host`) keeps the
/// recording state and the generation. The last part is never lost in silence: when it cannot be
/// transcribed at all the error is shown and the segments already typed stay. Nothing throws.
/// Main thread only; owned by the controller.
class LongFormSegments : public QObject {
    Q_OBJECT
public:
    /// How often `finish` looks whether a segment commit has ended.
    static constexpr std::chrono::milliseconds commitPollInterval{20};

    LongFormSegments(const DictationServices& services, std::chrono::milliseconds interval,
                     DictationHost& host, TextDelivery& delivery);

    /// Starts the hold's timer afresh: after one interval it switches the hold to long-form mode
    /// and commits a segment, then commits one more an interval after each commit ended, while
    /// the hold records outside hands-free mode.
    void arm();
    /// Cancels the timer (the hold has been released); what it started stays.
    void stopTimer();
    /// The timer of the current hold is armed.
    bool hasTimer() const { return m_timer.isLive(); }
    /// The hold has gone long: segments are being committed and typed.
    bool isActive() const { return m_active; }

    /// The release of a long hold, after the stop's common head: waits for a running commit,
    /// takes and types the last part, closes the session and the recording, awaits every typed
    /// segment, cleans the whole text when allowed, and returns the controller to idle.
    /// `localOnly` is the switch as read at the release; `generation` the released dictation's.
    QCoro::Task<> finish(PerfTimer total, bool localOnly, quint64 generation);
    /// Forgets the hold: timer, text, flags and count; the pieces under way run on, and the
    /// segment files not yet delivered are deleted.
    void reset();
    /// A hands-free start over a hold: the pieces not typed yet are skipped, and the hold reset.
    void abandon();
    /// A cancel of the hold: the pieces not typed yet are skipped (waiting for the one under
    /// way), and the hold reset.
    QCoro::Task<> cancel();

private:
    QCoro::Task<> runTimer(CancelToken token);
    /// Takes one segment of the hold; returns at once unless the hold records in long-form mode
    /// and no commit runs.
    QCoro::Task<> commitSegment();
    /// Closes the recording's current file at a segment's cut and opens the next one.
    void cutRecording();
    /// Securely deletes the segment files whose words no commit has delivered yet.
    void discardUncommittedAudio();

    const DictationServices& m_services;
    std::chrono::milliseconds m_interval;
    DictationHost& m_host;
    TextDelivery& m_delivery;
    OrderedInsertions m_insertions;
    RestartableTask m_timer;

    bool m_active = false;
    /// A segment's commit runs; the next firing and the release wait for it.
    bool m_committing = false;
    bool m_isFirstSegment = true;
    /// Everything typed in this hold, with the spaces between segments.
    QString m_accumulatedText;
    /// Files cut since the last commit that delivered text, oldest first.
    QStringList m_uncommittedFiles;
};

} // namespace quorvel
