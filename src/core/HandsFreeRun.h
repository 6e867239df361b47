#pragma once

#include "base/Clock.h"
#include "core/CommittedSpeech.h"
#include "core/OrderedInsertions.h"

#include <QString>

#include <functional>
#include <utility>

namespace quorvel {

class TextInserter;

/// One hands-free session, from the press that starts it to the last step of its stop: its text,
/// its typed pieces and its flags. A session started after a cancel, while the cancelled
/// session's stop still finishes, gets a fresh one, so the two never share a piece, a count or a
/// clean-up.
///
/// Held by shared pointer: the session controller keeps the current one, and a stop (or an
/// utterance being taken) keeps its own until it has finished. Main thread only.
struct HandsFreeRun {
    HandsFreeRun(TextInserter* inserter, InsertionOrder& order, std::function<quint64()> userInputCount,
                 DictationTranscriber* speech, Clock* clock)
        : insertions(inserter, order, std::move(userInputCount))
        , commits(speech, clock, order) {}

    OrderedInsertions insertions;
    /// The session's commits, each with the recording of its utterance.
    CommittedSpeech commits;
    /// Everything typed in this session, with the spaces between utterances.
    QString accumulatedText;
    bool isFirstUtterance = true;
    /// An utterance is being taken (transcribed and typed); the next waits for it.
    bool isProcessingUtterance = false;
    /// When the previous utterance was cut from the recording.
    Clock::TimePoint lastCutAt{};
    /// Turned on while the last dictation was being finished, and not listening yet.
    bool waitingForFinish = false;
    /// Its stop has begun, or a cancel ended it: nothing of it starts or takes anything more.
    bool stopping = false;
    /// A cancel ended it: nothing more of it is typed.
    bool cancelled = false;
    /// Its stop has run to the end.
    bool stopEnded = false;
    /// The generation of the dictation its stop ends.
    quint64 stopGeneration = 0;
};

} // namespace quorvel
