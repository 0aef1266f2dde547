#include "core/OneShotTimers.h"

#include <utility>

void OneShotTimers::start(TimerSource& timers, std::chrono::milliseconds delay, QObject* context,
                          std::function<void()> action) {
    const quint64 key = m_nextKey++;
    // The handle goes before the action runs: the action may end the owner,
    // and with it this set. Both timer sources keep the running action alive.
    m_waiting.emplace(key, timers.singleShot(delay, context, [this, key, action = std::move(action)] {
        m_waiting.erase(key);
        action();
    }));
}
