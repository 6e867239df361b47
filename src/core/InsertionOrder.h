#pragma once

#include "base/CancelToken.h"
#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvel {

/// The one order in which the words of every dictation reach the application: each insertion
/// waits until every insertion placed before it has landed, across dictations. A dictation takes
/// its place when its words are sent for transcription (its last commit, its upload), before they
/// are known, so words that come back late still land before those of a dictation begun after
/// them (after Escape, say), and never in the middle of its pieces.
///
///     InsertionOrder::Turn turn = order.reserve();      // as the last commit is sent
///     const QString text = co_await transcript();       // however long the answer takes
///     co_await turn.wait();
///     co_await inserter->insert(text);
///     turn.release();                                   // the next place may go
///
/// A place is given up by `release`, or when the last copy of its turn goes: a dictation whose
/// words never come (its commit and its upload failed) holds the next one only as long as its own
/// waits last. Main thread only; nothing fails.
class InsertionOrder {
    struct Place;

public:
    /// One place in the order. Copies share it; an empty turn has no place and never waits.
    class Turn {
    public:
        Turn() = default;

        bool isPlaced() const { return m_place != nullptr; }
        /// Waits until every place before this one has been released; true. False when `token`
        /// is cancelled first: the insertion gives up its turn (it types nothing), and the places
        /// after it still wait for those before it.
        QCoro::Task<bool> wait(CancelToken token = {}) const;
        /// This place is done with: its words have landed, or none will come. Once every place
        /// before it is released too, the next place's wait ends. Releasing again does nothing.
        void release();

    private:
        friend class InsertionOrder;
        explicit Turn(std::shared_ptr<Place> place)
            : m_place(std::move(place)) {}

        std::shared_ptr<Place> m_place;
    };

    /// A place after every place reserved so far.
    Turn reserve();

private:
    struct Place {
        /// Settles once every place before this one is released.
        ResumeOnce<bool> before;
        /// Settles once this place and every one before it are released.
        ResumeOnce<bool> after;
        bool released = false;

        ~Place() { release(); }
        void release();
    };

    /// Settles once every place reserved so far is released.
    ResumeOnce<bool> m_last = [] {
        ResumeOnce<bool> none;
        none.resolve(true);
        return none;
    }();
};

} // namespace quorvel
