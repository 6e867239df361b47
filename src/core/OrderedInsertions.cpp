#include "core/OrderedInsertions.h"

#include "base/Spawn.h"
#include "system/TextInserter.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace quorvel {

OrderedInsertions::OrderedInsertions(TextInserter* inserter, std::function<quint64()> userInputCount,
                                     QObject* parent)
    : QObject(parent)
    , m_inserter(inserter)
    , m_userInputCount(std::move(userInputCount)) {}

void OrderedInsertions::append(QString text) {
    Piece piece;
    QPointer<OrderedInsertions> self(this);
    const std::optional<Piece> previous = m_newest;
    const CancelToken token = piece.source.token();
    const ResumeOnce<bool> finished = piece.finished;
    spawnNow(
        [self, previous, text, token, finished]() -> QCoro::Task<> {
            ResumeOnce<bool> done = finished;
            if (previous) {
                const ResumeOnce<bool> before = previous->finished;
                co_await before;
            }
            if (!self) {
                done.resolve(false);
                co_return;
            }
            TextInserter* inserter = self->m_inserter;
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
            try {
                const InsertionToken inserted = co_await inserter->insert(text, token);
                typed = inserted.typed;
            } catch (...) {
                // A cancelled turn types nothing; the piece still counts as handled.
            }
            disconnect(heard);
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
    m_newest = piece;
    m_unsettled.push_back(piece.source);
}

bool OrderedInsertions::typeKept() {
    if (m_kept.isEmpty())
        return false;
    QString words = std::exchange(m_kept, {});
    // A first piece kept comes after the pieces that landed since.
    if (!m_typed.text.isEmpty() && !words.front().isSpace())
        words.prepend(QLatin1Char(' '));
    append(words);
    return true;
}

void OrderedInsertions::forget() {
    m_newest.reset();
    m_unsettled.clear();
}

void OrderedInsertions::cancelAll() {
    for (CancelSource& source : m_unsettled)
        source.cancel();
    m_unsettled.clear();
}

QCoro::Task<> OrderedInsertions::awaitAll() {
    QPointer<OrderedInsertions> self(this);
    if (!m_newest)
        co_return;
    const ResumeOnce<bool> finished = m_newest->finished;
    const std::size_t waitedFor = m_unsettled.size();
    co_await finished;
    if (!self)
        co_return;
    // A piece appended during the wait is the newest now and still to come: it stays.
    if (m_newest && m_newest->finished.isSettled())
        m_newest.reset();
    // Pieces appended during the wait are still to come and stay cancellable.
    m_unsettled.erase(m_unsettled.begin(), m_unsettled.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                     waitedFor, m_unsettled.size())));
}

QCoro::Task<> OrderedInsertions::cancelAndWait() {
    QPointer<OrderedInsertions> self(this);
    cancelAll();
    if (m_newest) {
        Piece newest = *m_newest;
        co_await newest.finished;
        if (!self)
            co_return;
    }
    m_newest.reset();
}

void OrderedInsertions::cancel() {
    cancelAll();
    m_newest.reset();
}

} // namespace quorvel
