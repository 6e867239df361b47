/*
 * Keeps a queue of commits in send order. Each entry has its wait id, the item id its
 * acknowledgement gave it, and whether a caller still waits. commitSent appends an entry and
 * bufferCommitted names the oldest unnamed one. transcriptArrived removes the entry it matches, by
 * item id once any acknowledgement has named an item, else the front. errorArrived and
 * answerOverdue decide which waits fail and whether later events can still be placed; clear resets
 * everything for a new connection.
 */
#include "speech/engines/RealtimeCommitLedger.h"

#include <algorithm>

namespace quorvel {

QString RealtimeCommitLedger::eventIdFor(WaitId waitId) {
    // Wait id 7 gives "commit_7"; errorArrived compares an error's event id against this same
    // form.
    return QStringLiteral("commit_%1").arg(waitId);
}

void RealtimeCommitLedger::commitSent(WaitId waitId) {
    m_entries.push_back(Entry{waitId, std::nullopt});
}

void RealtimeCommitLedger::bufferCommitted(const std::optional<QString>& itemId) {
    // An acknowledgement without an item id changes neither the entries nor the placement mode.
    if (!itemId)
        return;
    // A single named acknowledgement switches placement to item ids until clear.
    m_serverNamesItems = true;
    const auto unnamed =
        std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.itemId; });
    if (unnamed != m_entries.end())
        unnamed->itemId = itemId;
}

std::optional<RealtimeCommitLedger::WaitId>
RealtimeCommitLedger::transcriptArrived(const std::optional<QString>& itemId) {
    auto match = m_entries.end();
    if (m_serverNamesItems) {
        // Only the item tells: the oldest commit may well be one whose answer will never come.
        if (itemId)
            match = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.itemId && *e.itemId == *itemId; });
    } else if (!m_entries.empty()) {
        // Without item ids, answers follow commit order, so the front entry is taken even when its
        // caller no longer waits.
        match = m_entries.begin();
    }
    if (match == m_entries.end())
        return std::nullopt;
    const WaitId waitId = match->waitId;
    // The entry is removed whether or not a caller still waits for it.
    m_entries.erase(match);
    return waitId;
}

RealtimeCommitLedger::Verdict RealtimeCommitLedger::errorArrived(const std::optional<QString>& eventId,
                                                                 const std::optional<QString>& itemId) {
    Verdict verdict;
    if (eventId || itemId) {
        const auto named = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            // Matches by the commit's event id or by an acknowledged item id; only the first
            // matching entry is settled.
            return (eventId && *eventId == eventIdFor(e.waitId)) ||
                   (itemId && e.itemId && *e.itemId == *itemId);
        });
        // An error about another event (an append, a commit long answered) refuses no commit.
        if (named != m_entries.end()) {
            if (named->waiting)
                verdict.failed.push_back(named->waitId);
            // A refused commit is neither acknowledged nor answered.
            m_entries.erase(named);
        }
        return verdict;
    }
    // An error that names nothing fails every waiting commit: two waiting entries and one
    // abandoned one give two failed ids.
    for (const Entry& entry : m_entries) {
        if (entry.waiting)
            verdict.failed.push_back(entry.waitId);
    }
    // In doubt while any entry lacks an item id, since that commit's acknowledgement may still
    // arrive and shift the order; the entries are then kept.
    verdict.inDoubt = hasUnplacedCommit();
    if (!verdict.inDoubt) {
        // Each is known by its item: an answer that still comes for one of them is dropped.
        std::erase_if(m_entries, [](const Entry& e) { return e.waiting; });
    }
    return verdict;
}

RealtimeCommitLedger::Verdict RealtimeCommitLedger::answerOverdue(WaitId waitId) {
    Verdict verdict;
    const auto entry = find(waitId);
    if (entry == m_entries.end())
        return verdict;
    if (entry->waiting)
        verdict.failed.push_back(waitId);
    // An acknowledged commit can go, as its transcript stays recognisable. An unacknowledged one
    // stays, so its late acknowledgement still lands in order, and the verdict is in doubt.
    if (entry->itemId)
        m_entries.erase(entry);
    else
        verdict.inDoubt = true;
    return verdict;
}

void RealtimeCommitLedger::waitAbandoned(WaitId waitId) {
    if (const auto entry = find(waitId); entry != m_entries.end())
        entry->waiting = false;
}

void RealtimeCommitLedger::clear() {
    m_entries.clear();
    m_serverNamesItems = false;
}

RealtimeCommitLedger::Entries::iterator RealtimeCommitLedger::find(WaitId waitId) {
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return e.waitId == waitId; });
}

bool RealtimeCommitLedger::hasUnplacedCommit() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.itemId; });
}

} // namespace quorvel
