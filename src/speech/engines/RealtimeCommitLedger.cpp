#include "speech/engines/RealtimeCommitLedger.h"

#include <algorithm>

namespace quorvel {

void RealtimeCommitLedger::commitSent(WaitId waitId) {
    m_entries.push_back(Entry{waitId, std::nullopt});
}

void RealtimeCommitLedger::bufferCommitted(const std::optional<QString>& itemId) {
    if (!itemId)
        return;
    m_serverNamesItems = true;
    const auto unnamed =
        std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.itemId; });
    if (unnamed != m_entries.end())
        unnamed->itemId = itemId;
}

std::optional<RealtimeCommitLedger::WaitId>
RealtimeCommitLedger::transcriptArrived(const std::optional<QString>& itemId) {
    if (m_entries.empty())
        return std::nullopt;
    auto match = m_entries.end();
    if (itemId) {
        match = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry& e) { return e.itemId && *e.itemId == *itemId; });
        // Only a server that never acknowledges commits with item ids is matched in order.
        if (match == m_entries.end() && !m_serverNamesItems && !m_entries.front().itemId)
            match = m_entries.begin();
    } else {
        match = m_entries.begin();
    }
    if (match == m_entries.end())
        return std::nullopt;
    const WaitId waitId = match->waitId;
    m_entries.erase(match);
    return waitId;
}

void RealtimeCommitLedger::commitRefused(WaitId waitId) {
    const auto entry =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.waitId == waitId; });
    if (entry != m_entries.end() && !entry->itemId)
        m_entries.erase(entry);
}

bool RealtimeCommitLedger::isAcknowledged(WaitId waitId) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.waitId == waitId && e.itemId; });
}

void RealtimeCommitLedger::clear() {
    m_entries.clear();
    m_serverNamesItems = false;
}

} // namespace quorvel
