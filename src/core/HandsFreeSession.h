#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "base/ResumeOnce.h"
#include "core/HandsFreeRun.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class DictationHost;
class TextDelivery;
struct DictationServices;

/// Hands-free mode of the dictation controller: one press starts a dictation that keeps
/// listening; each pause in speech (the voice-activity detector, fed the recorder's level every
/// 50 ms) ends an utterance, whose text is typed into the front application and stored in the
/// history while the user goes on speaking. The next press stops the mode: the speech after the
/// last pause is taken too, and the whole text of the session is cleaned in one piece when
/// clean-up is allowed.
///
///     if (session.canStart()) co_await session.start();   // from the hands-free shortcut
///     session.startFeed();                                 // by the start of its recording
///     co_await session.stop();                             // from either shortcut while on
///
/// Where an utterance's text comes from: with the streaming and hybrid preferences the realtime
/// session is committed at each pause and stays open for the next utterance; with the cloud and
/// local preferences the recorder's finished segment file is transcribed by the preferred engine
/// while the next segment records. Utterances are taken one at a time and typed in the order
/// they were taken.
///
/// Each utterance's commit goes out with the cut of its own recording (`CommittedSpeech`): when
/// the stream fails it in any way (an error, a dropped session, no answer in time, the session
/// closed), that recording is transcribed by the preferred engine instead, and while the mode
/// listens the recording and a new stream are started again; when the new stream cannot be
/// opened, the mode ends with the start's message and the text typed so far is cleaned and
/// stored as at a stop. The stop closes the microphone at once and sends the last commit, also
/// while an earlier utterance's is unanswered; every utterance lands in the order spoken, before
/// the clean-up, and only a failed upload is said.
///
/// One dictation at a time: while a stop runs (`isStopping()`) the controller starts nothing new.
/// A hands-free press then turns the mode on with a session that waits (`waitForFinish()`): it
/// records nothing until the controller calls `beginListening()` once the finish is done, and a
/// stop before that only turns the mode off. Each session keeps its own text, pieces and
/// clean-up (`HandsFreeRun`), so a session started after a cancel shares nothing with the
/// cancelled one's stop still finishing. A start that cannot record (no microphone, a hung sound
/// server) ends the mode again, so the next press of either shortcut does what it says.
///
/// The session owns the mode's text, its typed pieces and its flags; the controller (`host`)
/// keeps the mode switch, the recording state and the generation. Nothing throws. Main thread
/// only; owned by the controller.
class HandsFreeSession : public QObject {
    Q_OBJECT
public:
    /// The silence that ends an utterance while the mode runs, and the detector's usual value.
    static constexpr double endOfUtteranceDelay = 2.0;
    static constexpr std::chrono::milliseconds feedInterval{50};
    static constexpr std::chrono::milliseconds drainInterval{50};

    HandsFreeSession(const DictationServices& services, DictationHost& host, TextDelivery& delivery);
    /// Ends the detector feed's wait, which then returns without touching the session.
    ~HandsFreeSession() override;

    /// False without a voice-activity detector.
    bool canStart() const;
    /// Turns the mode on and starts its dictation; ends the mode again when the dictation cannot
    /// record. Nothing when `canStart()` is false.
    QCoro::Task<> start();
    /// Turns the mode on while the last dictation is still being finished: the session records
    /// nothing until `beginListening()`, and a `stop()` before then only turns the mode off.
    void waitForFinish();
    /// The mode is on and waits for the last dictation's finish.
    bool isWaitingForFinish() const;
    /// Starts the waiting session's dictation; nothing when no session waits.
    QCoro::Task<> beginListening();
    /// Ends the mode: waits for an utterance being taken and for every typed piece, takes the
    /// last utterance, closes the stream and the recorder, runs the batch clean-up of the whole
    /// text when allowed, and returns the controller to idle. A second call while one runs does
    /// nothing.
    QCoro::Task<> stop();
    /// A cancel of the running mode: closes the stream and the recording, turns the mode off,
    /// cancels the pieces not typed yet (waiting for the one under way) and forgets the text.
    QCoro::Task<> cancel();
    /// Types the words of the current session whose paste reached no window after its newest
    /// piece; false when no session runs or stops, or it kept none.
    bool typeKept();
    /// Settles once the finish under way (its stop, up to the end of its clean-up) is over;
    /// nothing when none is.
    std::optional<ResumeOnce<bool>> finishUnderWay() const;
    /// Starts feeding the detector for the recording that has just begun; a feed of an earlier
    /// recording ends at its next pass.
    void startFeed();
    /// A stop is running (from its first step to its last) and no cancel has overtaken it: the
    /// release of the press that stopped the mode is that stop's, not a dictation's.
    bool isStopping() const;

Q_SIGNALS:
    /// A stop has run its last step.
    void stopEnded();

private:
    using Run = std::shared_ptr<HandsFreeRun>;

    /// `run` is the session of the mode that is on and listening, neither stopping nor cancelled.
    bool isLive(const Run& run) const;
    /// A new session for the mode turned on now, with the detector armed for it.
    Run turnOn();
    /// Starts the dictation of `run` (its first or a restart); ends the mode when it could not
    /// record.
    QCoro::Task<> startRecording(Run run);
    QCoro::Task<> feed(quint64 feedNumber);
    QCoro::Task<> takeUtterance();
    QCoro::Task<> takeStreamedUtterance(Run run, quint64 generation, double seconds);
    QCoro::Task<> takeRecordedUtterance(Run run, double seconds);
    QCoro::Task<> restartAfterSegmentFailure(Run run);
    /// The stream failed an utterance of `run` while it listens: what was said since that commit
    /// is taken from its own recording, and the recording and the stream start again.
    void reopenAfterStreamFailure(const Run& run, quint64 generation);
    QCoro::Task<> drain(Run run);
    /// Types one commit's words among the pieces of `run` (they took `seconds` to say), or says
    /// them lost.
    CommittedSpeech::Deliver deliverer(const Run& run, double seconds);
    /// Starts the next utterance's recording in the background while `run` is live.
    void spawnRestart(const Run& run);
    /// Takes the next utterance in its own task (a pause, or the recorder's time limit).
    void spawnTakeUtterance(const QString& what);
    /// Closes the utterance's segment file and returns it (also a file the recorder's time limit
    /// closed); nothing when none was open.
    std::optional<QString> finishedSegment();
    /// Types one utterance's text in `turn` (with none, after every insertion placed so far) and
    /// records it with `seconds`, the time it took to say; false when there was nothing to type.
    bool deliver(HandsFreeRun& run, const QString& transcript, bool leadingSpace, double seconds,
                 InsertionOrder::Turn turn = {});
    /// The length of the utterance that ends now: since the last cut or the recording's start.
    double cutUtterance(HandsFreeRun& run);
    /// Puts the detector back to its usual self, off.
    void releaseDetector();

    const DictationServices& m_services;
    DictationHost& m_host;
    TextDelivery& m_delivery;

    /// The session of the last press that turned the mode on.
    Run m_run;
    /// The session whose stop began last.
    Run m_stoppingRun;
    quint64 m_feedNumber = 0;
    CancelSource m_lifetime;
};

} // namespace quorvel
