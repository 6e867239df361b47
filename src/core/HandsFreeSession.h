#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

class AppState;

/// Hands-free mode of the dictation controller: one press starts a dictation that keeps
/// listening; each pause in speech (the voice-activity detector, fed the recorder's level every
/// 50 ms) ends an utterance, whose text is typed into the front application and stored in the
/// history while the user goes on speaking. The next press stops the mode: the speech after the
/// last pause is taken too, and the whole text of the session is cleaned in one piece when
/// clean-up is allowed.
///
///     co_await session.start();        // from the hands-free shortcut
///     session.startFeed();             // by the start of its recording
///     co_await session.stop();         // from either shortcut while the mode is on
///
/// Where an utterance's text comes from: with the streaming and hybrid preferences the realtime
/// session is committed at each pause and stays open for the next utterance; with the cloud and
/// local preferences the recorder's finished segment file is transcribed by the preferred engine
/// while the next segment records. Utterances are taken one at a time and typed in the order
/// they were taken.
///
/// When the stream fails on an utterance (an error, a dropped session), that utterance is
/// transcribed from its segment file by the preferred engine instead, and the recording and a new
/// stream are started again; when the new stream cannot be opened, the mode ends with the start's
/// message and the text typed so far is cleaned and stored as at a stop.
///
/// The mode's state lives in the controller's hands-free fields; this class owns the flows over
/// them. Owned by the controller, which it must not outlive. Nothing throws. Main thread only.
class HandsFreeSession {
public:
    /// The silence that ends an utterance while the mode runs, and the detector's usual value.
    static constexpr double endOfUtteranceDelay = 2.0;
    static constexpr std::chrono::milliseconds feedInterval{50};
    static constexpr std::chrono::milliseconds drainInterval{50};

    explicit HandsFreeSession(AppState& owner);

    /// Turns the mode on and starts its dictation. Refused (nothing changes) while the previous
    /// session's stop is still running, or without a voice-activity detector.
    QCoro::Task<> start();
    /// Ends the mode: waits for an utterance being taken and for every typed piece, takes the
    /// last utterance, closes the stream and the recorder, runs the batch clean-up of the whole
    /// text when allowed, and returns the controller to idle. A second call while one runs does
    /// nothing.
    QCoro::Task<> stop();
    /// Starts feeding the detector for the recording that has just begun; a feed of an earlier
    /// recording ends at its next pass.
    void startFeed();
    /// A stop is running (from its first step to its last).
    bool isStopping() const { return m_stopping; }

private:
    QCoro::Task<> feed(quint64 feedNumber);
    QCoro::Task<> takeUtterance();
    QCoro::Task<> takeStreamedUtterance(quint64 generation);
    QCoro::Task<> takeRecordedUtterance(quint64 generation);
    QCoro::Task<> restartAfterFinalizeFailure();
    QCoro::Task<> restartAfterSegmentFailure();
    QCoro::Task<> drain();
    /// Transcribes one utterance's segment file, deletes it and types the words (or reports the
    /// failure) while `generation` is current, or, without one, while the mode runs or stops.
    /// Clears the processing flag.
    QCoro::Task<> transcribeUtterance(QString file, std::optional<quint64> generation);
    /// Starts the next utterance's recording in the background while the mode is on.
    void spawnRestart();
    /// Waits for the insertion in flight, if any, and forgets it.
    QCoro::Task<> awaitPendingInsertion();
    /// Closes the utterance's segment file and returns it (also a file the recorder's time limit
    /// closed); nothing when none was open.
    std::optional<QString> finishedSegment();
    /// Types and records one utterance's text; false when there was nothing to type.
    bool deliver(const QString& transcript, bool leadingSpace);
    void reportTranscriptionFailure(const QString& description);

    AppState& m_owner;
    bool m_stopping = false;
    quint64 m_feedNumber = 0;
};

} // namespace quorvel
