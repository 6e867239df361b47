#include "core/OrderedInsertions.h"

#include "base/Spawn.h"
#include "system/TextInserter.h"

#include <QPointer>

namespace quorvel {

OrderedInsertions::OrderedInsertions(TextInserter* inserter, QObject* parent)
    : QObject(parent)
    , m_inserter(inserter) {}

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
            try {
                co_await inserter->insert(text, token);
            } catch (...) {
                // A cancelled turn types nothing; the piece still counts as handled.
            }
            if (self)
                ++self->m_insertedCount;
            done.resolve(true);
        },
        QStringLiteral("AppState piece insertion"));
    m_newest = piece;
}

QCoro::Task<> OrderedInsertions::awaitAll() {
    QPointer<OrderedInsertions> self(this);
    if (!m_newest)
        co_return;
    const ResumeOnce<bool> finished = m_newest->finished;
    co_await finished;
    if (!self)
        co_return;
    m_newest.reset();
}

QCoro::Task<> OrderedInsertions::cancelAndWait() {
    QPointer<OrderedInsertions> self(this);
    if (m_newest) {
        Piece newest = *m_newest;
        newest.source.cancel();
        co_await newest.finished;
        if (!self)
            co_return;
    }
    m_newest.reset();
}

void OrderedInsertions::cancel() {
    if (m_newest)
        m_newest->source.cancel();
    m_newest.reset();
}

} // namespace quorvel
