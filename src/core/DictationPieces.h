#pragma once

#include "core/AppState.h"

#include <optional>

namespace quorvel {

/// What a hands-free session and a long push-to-talk hold do with each piece of text they take:
/// prepare it, store it in the history, and type it in the order the pieces were taken, one after
/// the other, although the text inserter suspends in the middle of an insertion.
///
///     const QString text = DictationPieces::prepare(transcript);
///     DictationPieces::record(owner, text, text);
///     m_pendingInsertion = DictationPieces::insertAfter(owner, m_pendingInsertion, text,
///                                                       DictationPieces::Counter::handsFree);
///     co_await m_pendingInsertion->finished;   // every earlier piece has landed too
///
/// Main thread only; nothing fails.
class DictationPieces {
public:
    /// Which count of the controller a finished insertion adds to.
    enum class Counter { handsFree, longHold };

    /// A transcript as it is typed: white space and line breaks trimmed, trailing ellipses gone.
    /// Empty: nothing is typed, accumulated or stored for it.
    static QString prepare(const QString& transcript);

    /// Stores a history record unless privacy mode is on (read now) or there is no store; a
    /// failed save is ignored.
    static void record(AppState& owner, const QString& rawText, const QString& processedText);

    /// Starts the task that types `text` once `previous` has finished, then adds one to the
    /// controller's count of that kind; returns its handle, which the caller stores as the newest
    /// in the same main-thread turn. The task holds the controller weakly: once it is gone nothing
    /// is typed or counted. Cancelling the task (as cancelling a dictation does) makes the
    /// inserter skip its paste; the task still finishes.
    static AppState::TaskHandle insertAfter(AppState& owner, std::optional<AppState::TaskHandle> previous,
                                            QString text, Counter counter);
};

} // namespace quorvel
