#pragma once

#include <QString>

#include <deque>
#include <optional>

namespace quorvel {

/// Tells which commit of a realtime session a transcript belongs to, so that a transcript only
/// ever answers the wait of its own commit.
///
/// The service acknowledges each committed buffer, in commit order, with the item id that its
/// transcription events carry later. A commit is recorded when it is sent (with the id of the wait
/// that stands for it); the acknowledgement names it; the transcript with that item id returns it.
/// A server that names no items is matched in order instead. A transcript whose commit is unknown
/// belongs to nobody. Used on one thread.
class RealtimeCommitLedger {
public:
    using WaitId = quint64;

    /// A commit was sent for the wait `waitId`.
    void commitSent(WaitId waitId);
    /// "input_audio_buffer.committed": the oldest commit not yet named gets `itemId`.
    void bufferCommitted(const std::optional<QString>& itemId);
    /// A transcript arrived: the wait of its commit (the commit is then forgotten), or nothing.
    std::optional<WaitId> transcriptArrived(const std::optional<QString>& itemId);
    /// The wait of `waitId` failed before its commit was acknowledged (the service refused the
    /// commit): no item will come for it, so it must not take the next acknowledgement.
    void commitRefused(WaitId waitId);
    /// The service has acknowledged the commit of `waitId` with an item id.
    bool isAcknowledged(WaitId waitId) const;
    /// A new connection: nothing sent on the old one can be answered any more.
    void clear();

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        WaitId waitId;
        std::optional<QString> itemId;
    };
    std::deque<Entry> m_entries;
    bool m_serverNamesItems = false;
};

} // namespace quorvel
