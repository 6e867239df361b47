#pragma once

#include "base/CancelToken.h"
#include "base/PerfTimer.h"
#include "base/ResumeOnce.h"
#include "core/CommittedSpeech.h"
#include "core/DictationRecord.h"
#include "core/OrderedInsertions.h"
#include "core/RestartableTask.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class DictationHost;
class TextDelivery;
class TextInserter;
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
/// The recording is cut into a new file as every commit goes out, so each commit carries its own
/// recording (`CommittedSpeech`): a commit the stream fails, a segment's as well as the last
/// part's, is transcribed from that file, and each commit's words are typed in the order spoken.
/// The release closes the microphone and sends the last commit at once, also while a segment's
/// commit is still unanswered.
///
/// Each hold's text, typed pieces and flags belong to that hold alone, so a cancel or a newer
/// dictation leaves nothing of it to a later hold; the timer lives here; the controller (`host`)
/// keeps the recording state and the generation. The last part is never lost in silence: when it cannot be
/// transcribed at all the error is shown and the segments already typed stay. Nothing throws.
/// Main thread only; owned by the controller.
class LongFormSegments : public QObject {
    Q_OBJECT
public:
    LongFormSegments(const DictationServices& services, std::chrono::milliseconds interval,
                     DictationHost& host, TextDelivery& delivery);

    /// Starts a new hold with its timer: after one interval it switches the hold to long-form
    /// mode and commits a segment, then commits one more an interval after each commit ended,
    /// while the hold records outside hands-free mode.
    void arm();
    /// Cancels the timer (the hold has been released); what it started stays.
    void stopTimer();
    /// The timer of the current hold is armed.
    bool hasTimer() const { return m_timer.isLive(); }
    /// The current hold has gone long: segments are being committed and typed.
    bool isActive() const { return m_hold && m_hold->active; }

    /// The release of the current hold, after the stop's common head: sends the last part's
    /// commit and ends the recording with it at once, types the last part after every segment
    /// (from its file when the commit fails), closes the session, awaits every typed segment,
    /// cleans the whole text when allowed, and returns the controller to idle. `localOnly` is the
    /// switch as read at the release; `generation` the released dictation's. A finish that a
    /// cancel or a newer dictation has overtaken still types its own words and says when they are
    /// lost, but leaves the session and the controller's state to whoever holds them now, and its
    /// clean-up replaces nothing.
    QCoro::Task<> finish(PerfTimer total, bool localOnly, quint64 generation);
    /// Forgets the current hold, so a later hold starts afresh: its timer stops, and a finish
    /// and the commits under way keep the hold to themselves.
    void reset();
    /// Types the words of the current hold whose paste reached no window after its newest piece;
    /// false when there is no hold or it kept none.
    bool typeKept();
    /// Settles once the finish under way (its stop, up to the end of its clean-up) is over;
    /// nothing when none is.
    std::optional<ResumeOnce<bool>> finishUnderWay() const;
    /// A hands-free start over a hold: the pieces not typed yet are skipped, and the hold reset.
    void abandon();
    /// A cancel of the hold while it records: a commit under way types nothing, the pieces not
    /// typed yet are skipped (waiting for the one under way), and the hold reset.
    QCoro::Task<> cancel();

private:
    /// One push-to-talk hold: what it typed and what it still has to deliver. It lives as long as
    /// the controller names it current or a commit or the finish works on it.
    struct Hold {
        Hold(const DictationServices& services, InsertionOrder& order, DictationRecord dictation);
        /// The dictation the hold belongs to, as it started.
        const DictationRecord dictation;
        const quint64 generation;
        bool active = false;
        /// Cancelled while recording: nothing more of it is typed.
        bool cancelled = false;
        /// A segment's commit runs; the next firing waits for it.
        bool committing = false;
        /// The key is up: the last part's commit has gone out.
        bool released = false;
        bool isFirstSegment = true;
        /// Where the audio of the next commit starts: the hold's start, then each cut.
        Clock::TimePoint lastCutAt;
        /// Everything typed in this hold, with the spaces between segments.
        QString accumulatedText;
        OrderedInsertions insertions;
        /// The hold's commits, each with the recording it carries.
        CommittedSpeech commits;
    };

    QCoro::Task<> runTimer(std::shared_ptr<Hold> hold, CancelToken token);
    /// Takes one segment of `hold`; returns at once unless it records in long-form mode and no
    /// commit runs.
    QCoro::Task<> commitSegment(std::shared_ptr<Hold> hold);
    /// Closes the recording's current file at a segment's cut, opens the next one and returns
    /// the closed one.
    std::optional<QString> cutRecording();
    /// Types one commit's words after the hold's earlier pieces and records them with the time
    /// they took to say; says them lost when they could not be transcribed.
    void deliver(Hold& hold, const CommittedSpeech::Words& words, double seconds);
    /// Stops the recording; returns its file, also when the recorder's watchdog stopped it.
    std::optional<QString> stopRecording();

    const DictationServices& m_services;
    std::chrono::milliseconds m_interval;
    DictationHost& m_host;
    TextDelivery& m_delivery;
    RestartableTask m_timer;
    /// The hold the controller's push-to-talk dictation is in; none between holds.
    std::shared_ptr<Hold> m_hold;
    /// The hold whose finish began last, until that finish ends.
    std::shared_ptr<Hold> m_finishing;
};

} // namespace quorvel
