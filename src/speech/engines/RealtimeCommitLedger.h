#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace quorvel {

/// Tells which commit of a realtime session each acknowledgement, transcript and error belongs
/// to, and says when that can no longer be told, so that a commit is only ever answered with its
/// own words.
///
/// Each commit carries an event id of its own (`eventIdFor`), which an error about it names. The
/// service acknowledges each committed buffer in commit order ("input_audio_buffer.committed"):
/// a service that names items gives there the item id that the commit's transcript carries later,
/// and a transcript is then placed by its item id only. A service that names no items answers its
/// commits in order, and a transcript goes to the oldest commit not yet answered.
///
/// Either way the order premise holds only while every commit is answered or refused: an error
/// that names no commit, or a commit with no answer in time, may or may not be followed by that
/// commit's acknowledgement (or, without items, its transcript). Whatever came next could then be
/// placed on the wrong commit: the verdict is in doubt, and the session must carry no further
/// commit. A commit acknowledged with an item id is never in doubt: its transcript is known
/// whenever it comes. Used on one thread.
class RealtimeCommitLedger {
public:
    using WaitId = quint64;

    /// What an error or an overdue answer settles.
    struct Verdict {
        /// The waiting commits that fail with it (refused, possibly refused, or overdue).
        std::vector<WaitId> failed;
        /// Nothing that comes later on this session can be placed for sure.
        bool inDoubt = false;
    };

    /// The "event_id" sent with the commit of `waitId`.
    static QString eventIdFor(WaitId waitId);

    /// A commit was sent for the wait `waitId`.
    void commitSent(WaitId waitId);
    /// "input_audio_buffer.committed": the oldest commit not yet named gets `itemId`.
    void bufferCommitted(const std::optional<QString>& itemId);
    /// A transcript arrived: the wait of its commit (the commit is then forgotten), or nothing when
    /// it belongs to no commit known here (or, where the service names items, it names none).
    std::optional<WaitId> transcriptArrived(const std::optional<QString>& itemId);
    /// An "error" event naming the client event `eventId` and the item `itemId`, either or both
    /// absent; a failed transcription of the item `itemId` comes here too. Naming a commit, it refuses that
    /// one; naming another event, none. Naming nothing, it may be the refusal of any waiting commit, or of
    /// none: a lone waiting commit is refused, and of several, all fail, as none can be told from the others.
    Verdict errorArrived(const std::optional<QString>& eventId, const std::optional<QString>& itemId);
    /// The time for the answer to the commit of `waitId` is up. In doubt unless the commit was
    /// acknowledged with an item id.
    Verdict answerOverdue(WaitId waitId);
    /// The caller no longer waits for the commit of `waitId`; its answer is still owed, and is
    /// dropped when it comes.
    void waitAbandoned(WaitId waitId);
    /// A new connection: nothing sent on the old one can be answered any more.
    void clear();

private:
    struct Entry {
        WaitId waitId;
        std::optional<QString> itemId;
        bool waiting = true;
    };
    using Entries = std::deque<Entry>;

    Entries::iterator find(WaitId waitId);
    /// Any commit whose acknowledgement (or, without items, its answer) is still to come.
    bool hasUnplacedCommit() const;

    Entries m_entries;
    bool m_serverNamesItems = false;
};

} // namespace quorvel
