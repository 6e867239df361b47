#pragma once

#include "base/CancelToken.h"
#include "base/ResumeOnce.h"
#include "core/InsertionOrder.h"
#include "core/TypedPieces.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class TextInserter;

/// The pieces of text a hands-free session or a long push-to-talk hold types while the user goes
/// on speaking: each piece takes its turn in the one order of every dictation's insertions
/// (`InsertionOrder`), so it is typed once every piece placed before it has landed, this
/// dictation's and an older one's, although the text inserter suspends in the middle of an
/// insertion; and each one handled is counted (a session with none typed has nothing for the batch
/// clean-up to replace).
///
///     m_insertions.append(QStringLiteral(" and more"));
///     co_await m_insertions.awaitAll();     // every piece so far has landed
///     const qint64 typed = m_insertions.insertedCount();
///
/// A piece whose words are awaited while others may be appended (the last part, sent as the user
/// lets go) takes its place first: `append(text, turn)` with the turn reserved then.
///
/// A piece whose paste no window took (`TextInserter::pasteNotFetched`) is kept: it is not part of
/// what was typed, `wordsKept` hands its words to the last transcript, and `typeKept` types it
/// after every insertion placed so far when the user asks for it. While the session's clean-up
/// runs (`beginCleanUp` to `endCleanUp`) that request waits: the cleaned text puts the kept words
/// in with the rest, and nothing may land between the pieces and the text replacing them. From
/// the finish's beginning (`beginFinish`) until its clean-up is over, any other paste of the last
/// transcript waits too (`finishUnderWay`), and then types the text the finish left.
///
/// A piece's task holds this object weakly: once it is gone nothing more is typed or counted.
/// Cancelling makes the inserter skip the pastes still to come, of every piece not yet typed, not
/// only the newest; their tasks still finish and count, without waiting for their turn. Main
/// thread only; nothing fails.
class OrderedInsertions : public QObject {
    Q_OBJECT
public:
    /// `userInputCount` gives the listener's count of the user's presses; empty: none is known.
    OrderedInsertions(TextInserter* inserter, InsertionOrder& order,
                      std::function<quint64()> userInputCount = {}, QObject* parent = nullptr);
    /// A finish that never ended (its owner went first) lets its waiters go.
    ~OrderedInsertions() override;

    /// Starts the task that types `text` in `turn`, or, with none, after every insertion placed so
    /// far.
    void append(QString text, InsertionOrder::Turn turn = {});
    bool hasPending() const { return !m_unsettled.empty(); }
    /// Waits until every piece appended so far has been handled, then forgets them.
    QCoro::Task<> awaitAll();
    /// Cancels every piece not yet typed and waits until each has finished, then forgets them.
    QCoro::Task<> cancelAndWait();
    /// Cancels every piece not yet typed without waiting, and forgets them.
    void cancel();
    /// Forgets the pieces; their tasks run on.
    void forget();
    /// Types the kept pieces after every insertion placed so far, as one piece; false when none is
    /// kept. During the clean-up the words wait for its end instead (true).
    bool typeKept();
    /// The session's finish begins: it will select what the pieces typed and paste the cleaned
    /// text over it, so nothing else may land until `endCleanUp`.
    void beginFinish();
    /// Settles once the finish under way is over with its clean-up; nothing when none is.
    std::optional<ResumeOnce<bool>> finishUnderWay() const;
    /// The session's clean-up begins: what the pieces typed, for it to replace.
    TypedPieces beginCleanUp();
    /// The clean-up is over, or the finish has none (`replaced` false); `replaced`: its text
    /// stands in place of the pieces, the kept words in it. Those are no longer kept
    /// (`keptWordsPlaced`); else kept words asked for meanwhile are typed now. Ends the finish.
    void endCleanUp(bool replaced);
    /// The pieces kept since the last reset and not typed again, as they would have been typed.
    QString kept() const { return m_kept; }

    /// Pieces handled since the last reset of the count.
    qint64 insertedCount() const { return m_insertedCount; }
    /// What the pieces handled since the last reset actually typed.
    TypedPieces typed() const { return m_typed; }
    /// Resets the count, what was typed and what was kept.
    void resetCount() {
        m_insertedCount = 0;
        m_typed = {};
        m_kept.clear();
        m_cleaningUp = false;
        m_keptAsked = false;
        endFinish();
    }

Q_SIGNALS:
    /// A piece's paste reached no window: `words` are all the pieces kept so far, trimmed.
    void wordsKept(const QString& words);
    /// The clean-up's text put the kept words in with the rest.
    void keptWordsPlaced();

private:
    /// One piece's task: cancel it through `source`; `finished` settles when it has ended.
    struct Piece {
        CancelSource source;
        ResumeOnce<bool> finished;
    };

    void cancelAll();
    void endFinish();

    TextInserter* m_inserter;
    InsertionOrder& m_order;
    // Every piece appended since the last wait for all of them: a cancel reaches each.
    std::vector<Piece> m_unsettled;
    qint64 m_insertedCount = 0;
    std::function<quint64()> m_userInputCount;
    TypedPieces m_typed;
    QString m_kept;
    bool m_cleaningUp = false;
    /// The kept words were asked for during the clean-up.
    bool m_keptAsked = false;
    bool m_finishing = false;
    ResumeOnce<bool> m_finishOver;
};

} // namespace quorvel
