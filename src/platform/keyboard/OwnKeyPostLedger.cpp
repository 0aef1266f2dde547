#include "platform/keyboard/OwnKeyPostLedger.h"

#include <algorithm>

void OwnKeyPostLedger::record(quint8 x11KeyCode, bool pressed, Clock::time_point now) {
    expire(now);
    m_entries.push_back({x11KeyCode, pressed, now + kLifetime});
}

bool OwnKeyPostLedger::consume(quint8 x11KeyCode, bool pressed, Clock::time_point now) {
    expire(now);
    // The server reports our events in the order we posted them, with other
    // clients' events in between: the oldest equal entry is the one.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.x11KeyCode == x11KeyCode && entry.pressed == pressed;
    });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

void OwnKeyPostLedger::expire(Clock::time_point now) {
    // Entries are recorded in time order, so the expired ones lead.
    while (!m_entries.empty() && m_entries.front().expiresAt <= now)
        m_entries.pop_front();
}
