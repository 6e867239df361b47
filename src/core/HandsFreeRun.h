#pragma once

#include "base/Clock.h"
#include "base/ResumeOnce.h"
#include "core/OrderedInsertions.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

class TextInserter;

/// One hands-free session, from the press that starts it to the last step of its stop: its text,
/// its typed pieces and its flags. A session started while the previous one's stop still runs
/// gets a fresh one, so the two never share a piece, a count or a clean-up.
///
/// Held by shared pointer: the session controller keeps the current one, and a stop (or an
/// utterance being taken) keeps its own until it has finished. Main thread only.
struct HandsFreeRun {
    HandsFreeRun(TextInserter* inserter, std::function<quint64()> userInputCount)
        : insertions(inserter, std::move(userInputCount)) {}

    OrderedInsertions insertions;
    /// Everything typed in this session, with the spaces between utterances.
    QString accumulatedText;
    bool isFirstUtterance = true;
    /// An utterance is being taken (transcribed and typed); the next waits for it.
    bool isProcessingUtterance = false;
    /// When the previous utterance was cut from the recording.
    Clock::TimePoint lastCutAt{};
    /// Its dictation has been asked to start. A session pressed while the previous stop still
    /// holds the recorder is not started until that stop lets go of it.
    bool started = false;
    /// Its stop has begun, or a cancel ended it: nothing of it starts or takes anything more.
    bool stopping = false;
    /// Its stop has run to the end.
    bool stopEnded = false;
    /// The generation of the dictation its stop ends.
    quint64 stopGeneration = 0;
    /// Its stop ends the controller's dictation (not a push-to-talk dictation still processed).
    bool ownsController = false;
    /// Settled once its stop no longer needs the recorder and the stream, or has ended.
    ResumeOnce<bool> letGo;
    /// Settled when its stop has ended.
    ResumeOnce<bool> ended;

    /// Tells the sessions apart.
    quint64 number = 0;
    /// The generation of its first dictation.
    quint64 generation = 0;
    /// The session whose stop was still running when this one was pressed (0: none): this one's
    /// pieces are typed only after that stop's clean-up has replaced its own (`heldUntil`).
    quint64 after = 0;
    std::optional<ResumeOnce<bool>> heldUntil;
};

} // namespace quorvel
