#pragma once

#include "base/Clock.h"
#include "base/ResumeOnce.h"
#include "core/InsertionOrder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class DictationTranscriber;

/// What becomes of the words of every commit a dictation sends: the one rule that each road
/// follows (a push-to-talk release, a long hold's segments and its last part, a hands-free
/// session's utterances and its stop).
///
///     CommittedSpeech commits(speech, clock);          // one per dictation or session
///     QCoro::Task<QString> answer = speech->finalizeSegment();   // the commit goes out now
///     const auto file = recorder->finishSegment();                // and the audio it carries
///     co_await commits.take({std::move(answer), file}, [&](const CommittedSpeech::Words& words) {
///         type words.text, or say words.failure;
///     });
///
/// A commit keeps the recording of the audio it carries until its words are had. They are the
/// stream's answer; when the commit fails in any way (an error event, a dropped connection, no
/// answer in time, the session closed by Escape or by a newer dictation), the recording is
/// transcribed by the preferred engine in its place, and only when that fails too is the failure
/// handed on, for the user to be told. A commit whose dictation was cancelled while it recorded
/// (`wanted` false) hands on nothing and uploads nothing. The recording is deleted in every case.
///
/// The words of each commit are handed on after those of every commit taken before it on the
/// same object, whatever order the answers and uploads come back in, with the place among every
/// dictation's insertions (`Words::turn`) that the commit took as it was sent: one dictation's
/// pieces land in the order they were spoken, and a newer dictation's words after them. Nothing throws. Main
/// thread only; the object must outlive the takes under way.
class CommittedSpeech {
public:
    struct Words {
        /// The words of the commit, possibly empty (nothing was said).
        QString text;
        /// The stream answered; its recording was not needed.
        bool streamed = false;
        /// The commit's place in the insertion order, for the piece that types its words; given
        /// up once the words are handed on and no piece took it.
        InsertionOrder::Turn turn;
        /// The stream failed and so did the transcription of the recording (or there was none):
        /// what to tell the user.
        std::optional<QString> failure;
    };

    struct Commit {
        /// The stream's answer to a commit just sent; none when nothing streams (the recording is
        /// transcribed at once).
        std::optional<QCoro::Task<QString>> answer;
        /// The recording of the same audio, closed as the commit went out; none when nothing
        /// was recorded.
        std::optional<QString> file;
        /// Read once the answer is in and again before the words are handed on; false: the
        /// dictation was cancelled, nothing is uploaded or handed on. Empty: always wanted.
        std::function<bool()> wanted;
        /// Deletes the recording; empty: secure deletion of the file.
        std::function<void(const QString& file)> discard;
        /// Called as soon as the stream has failed, before the recording is transcribed (the
        /// road may reopen its stream meanwhile).
        std::function<void()> streamFailed;
        /// When given, the "[PERF] " line of the stream's answer, measured from the commit.
        QString timingStep;
    };

    /// Called with each commit's words, in the order the commits were taken.
    using Deliver = std::function<void(const Words& words)>;

    CommittedSpeech(DictationTranscriber* speech, Clock* clock, InsertionOrder& order);

    /// Takes the words of one commit and hands them to `deliver` once every earlier commit has
    /// handed on its own; returns them.
    QCoro::Task<Words> take(Commit commit, Deliver deliver);

private:
    DictationTranscriber* m_speech;
    Clock* m_clock;
    InsertionOrder* m_order;
    /// Settled once the newest commit taken has handed on its words.
    std::optional<ResumeOnce<bool>> m_newest;
};

} // namespace quorvel
