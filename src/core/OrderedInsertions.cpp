#include "core/OrderedInsertions.h"

#include "base/Spawn.h"
#include "system/TextInserter.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace quorvel {

OrderedInsertions::OrderedInsertions(TextInserter* inserter, InsertionOrder& order,
                                     std::function<quint64()> userInputCount, QObject* parent)
    : QObject(parent)
    , m_inserter(inserter)
    , m_order(order)
    , m_userInputCount(std::move(userInputCount)) {}

namespace {
// Resumed from the event loop: whoever ends the finish is in the middle of its own steps.
void settleLater(ResumeOnce<bool> over) {
    spawn(
        [over]() mutable -> QCoro::Task<> {
            over.resolve(true);
            co_return;
        },
        QStringLiteral("AppState finish over"));
}
} // namespace

OrderedInsertions::~OrderedInsertions() {
    settleLater(m_finishOver);
}

void OrderedInsertions::append(QString text, InsertionOrder::Turn turn) {
    if (!turn.isPlaced())
        turn = m_order.reserve();
    Piece piece;
    QPointer<OrderedInsertions> self(this);
    const CancelToken token = piece.source.token();
    const ResumeOnce<bool> finished = piece.finished;
    spawnNow(
        [self, turn, text, token, finished]() -> QCoro::Task<> {
            ResumeOnce<bool> done = finished;
            InsertionOrder::Turn place = turn;
            // A piece cancelled while it waits types nothing, so it does not wait on.
            const bool inTurn = co_await place.wait(token);
            if (!self) {
                place.release();
                done.resolve(false);
                co_return;
            }
            TextInserter* inserter = self->m_inserter;
            // Named, not built in the awaited call: g++ 12 may destroy such a temporary twice.
            const std::function<bool()> anyTime;
            std::optional<TextInserter::SavedClipboard> readThen;
            // Read before the piece is typed: a press the listener has not seen yet counts as
            // one after it, which only ever keeps the pieces as typed.
            std::optional<quint64> mark;
            if (self->m_userInputCount)
                mark = self->m_userInputCount();
            // The inserter says so when no window took the paste, also after a chord that went
            // out. It types one call at a time: what it says while this piece waits for its turn
            // is about an earlier call, told apart by its words.
            const auto notTaken = std::make_shared<bool>(false);
            const QMetaObject::Connection heard =
                connect(inserter, &TextInserter::pasteNotFetched, self,
                        [notTaken, text](const QString& words) { *notTaken = *notTaken || words == text; });
            bool typed = false;
            if (inTurn) {
                try {
                    const InsertionToken inserted =
                        co_await inserter->insert(text, token, anyTime, std::move(readThen));
                    typed = inserted.typed;
                } catch (...) {
                    // A cancelled turn types nothing; the piece still counts as handled.
                }
            }
            disconnect(heard);
            place.release();
            if (self) {
                ++self->m_insertedCount;
                if (*notTaken) {
                    self->m_kept += text;
                    Q_EMIT self->wordsKept(self->m_kept.trimmed());
                } else if (typed) {
                    self->m_typed.text += text;
                    self->m_typed.inputMark = mark;
                }
            }
            done.resolve(true);
        },
        QStringLiteral("AppState piece insertion"));
    m_unsettled.push_back(piece);
}

bool OrderedInsertions::typeKept() {
    if (m_kept.isEmpty())
        return false;
    if (m_cleaningUp) {
        m_keptAsked = true;
        return true;
    }
    QString words = std::exchange(m_kept, {});
    // A first piece kept comes after the pieces that landed since.
    if (!m_typed.text.isEmpty() && !words.front().isSpace())
        words.prepend(QLatin1Char(' '));
    append(words);
    return true;
}

void OrderedInsertions::beginFinish() {
    if (m_finishing)
        return;
    m_finishing = true;
    m_finishOver = ResumeOnce<bool>();
}

std::optional<ResumeOnce<bool>> OrderedInsertions::finishUnderWay() const {
    if (!m_finishing)
        return std::nullopt;
    return m_finishOver;
}

TypedPieces OrderedInsertions::beginCleanUp() {
    m_cleaningUp = true;
    return m_typed;
}

void OrderedInsertions::endCleanUp(bool replaced) {
    m_cleaningUp = false;
    const bool asked = std::exchange(m_keptAsked, false);
    if (!m_kept.isEmpty()) {
        if (replaced) {
            m_kept.clear();
            Q_EMIT keptWordsPlaced();
        } else if (asked) {
            typeKept();
        }
    }
    endFinish();
}

void OrderedInsertions::endFinish() {
    if (std::exchange(m_finishing, false))
        settleLater(m_finishOver);
}

void OrderedInsertions::forget() {
    m_unsettled.clear();
}

void OrderedInsertions::cancelAll() {
    for (Piece& piece : m_unsettled)
        piece.source.cancel();
}

QCoro::Task<> OrderedInsertions::awaitAll() {
    QPointer<OrderedInsertions> self(this);
    // A piece may be appended in a turn placed before an earlier-appended one's (a last part
    // reserved as it was sent): each is awaited, not only the newest.
    const std::vector<Piece> waitedFor = m_unsettled;
    for (const Piece& piece : waitedFor) {
        const ResumeOnce<bool> finished = piece.finished;
        co_await finished;
        if (!self)
            co_return;
    }
    // Pieces appended during the wait are still to come and stay cancellable.
    m_unsettled.erase(m_unsettled.begin(), m_unsettled.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                     waitedFor.size(), m_unsettled.size())));
}

QCoro::Task<> OrderedInsertions::cancelAndWait() {
    QPointer<OrderedInsertions> self(this);
    cancelAll();
    const std::vector<Piece> cancelled = std::exchange(m_unsettled, {});
    for (const Piece& piece : cancelled) {
        const ResumeOnce<bool> finished = piece.finished;
        co_await finished;
        if (!self)
            co_return;
    }
}

void OrderedInsertions::cancel() {
    cancelAll();
    m_unsettled.clear();
}

} // namespace quorvel
