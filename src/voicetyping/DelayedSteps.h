#pragma once

#include "core/Clock.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QObject;

// Steps run once each after a delay on the context's thread, every one kept
// until it ran: a later step never replaces an earlier one. All pending steps
// are dropped with the owner, so a step never runs on a destroyed object.
class DelayedSteps {
public:
    DelayedSteps(TimerSource& timers, QObject* context) : m_timers(timers), m_context(context) {}
    DelayedSteps(const DelayedSteps&) = delete;
    DelayedSteps& operator=(const DelayedSteps&) = delete;

    void after(std::chrono::milliseconds delay, std::function<void()> step);

private:
    TimerSource& m_timers;
    QObject* m_context;
    std::map<quint64, std::unique_ptr<TimerSource::Timer>> m_pending;
    quint64 m_nextID = 0;
};
