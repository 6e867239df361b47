#include "platform/x11/SynthesizedKeyLedger.h"

#include <algorithm>

namespace quorvel {

void SynthesizedKeyLedger::expect(unsigned keycode, bool press) {
    const std::lock_guard lock(m_mutex);
    // Pruned here too: without a listener nothing is ever consumed.
    dropLapsed();
    m_entries.push_back({keycode, press, Clock::now()});
}

bool SynthesizedKeyLedger::consume(unsigned keycode, bool press) {
    const std::lock_guard lock(m_mutex);
    dropLapsed();
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.keycode == keycode && entry.press == press;
    });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

void SynthesizedKeyLedger::dropLapsed() {
    const Clock::time_point oldest = Clock::now() - lapse;
    while (!m_entries.empty() && m_entries.front().sent < oldest)
        m_entries.pop_front();
}

} // namespace quorvel
