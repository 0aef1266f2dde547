#include "voicetyping/DelayedSteps.h"

void DelayedSteps::after(std::chrono::milliseconds delay, std::function<void()> step) {
    const quint64 id = m_nextID++;
    m_pending[id] = m_timers.singleShot(delay, m_context, [this, id, step = std::move(step)] {
        // Forgotten before it runs: the step may destroy the owner, and with
        // it this list.
        const std::function<void()> run = step;
        m_pending.erase(id);
        run();
    });
}
