#pragma once

#include "core/Clock.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QObject;

// One-shot timers of one owner, each dropping its own handle when it fires,
// so that an owner arming one per click holds only the ones still waiting.
// Destroying the set cancels those; the owner is each timer's context, so a
// timer never fires after it.
class OneShotTimers {
public:
    void start(TimerSource& timers, std::chrono::milliseconds delay, QObject* context, std::function<void()> action);

    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

private:
    quint64 m_nextKey = 0;
    std::map<quint64, std::unique_ptr<TimerSource::Timer>> m_waiting;
};
