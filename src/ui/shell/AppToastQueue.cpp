/*
 * Spaces toasts out by keeping one number, the earliest time the next may start, and moving it on
 * with each request. A request whose time has come is shown at once; a later one waits in its own
 * timer.
 */
#include "ui/shell/AppToastQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

AppToastQueue::AppToastQueue(const Clock& clock, TimerSource& timers, AppToastPresenter& presenter, QObject* parent)
    : QObject(parent), m_clock(clock), m_timers(timers), m_presenter(presenter) {}

AppToastQueue::~AppToastQueue() = default;

void AppToastQueue::showToast(const QString& message, double durationSeconds) {
    // Handles of toasts already shown go here, never inside their own action.
    std::erase_if(m_scheduled, [](const std::shared_ptr<Scheduled>& scheduled) { return scheduled->fired; });
    const double now = m_clock.monotonicSeconds();
    const double start = std::max(now, m_nextToastAt);
    // With 0 stored, a 3 s toast at 10 starts at once and leaves 13.4; a 2 s toast asked for at 11
    // then waits 2400 ms and leaves 15.8.
    m_nextToastAt = start + durationSeconds + kGapSeconds;
    if (start <= now) {
        m_presenter.presentToast(message, durationSeconds);
        return;
    }
    auto scheduled = std::make_shared<Scheduled>();
    // The action holds a weak pointer because Scheduled owns the timer; a shared one could make a
    // cycle that keeps both alive.
    const std::weak_ptr<Scheduled> weak = scheduled;
    const auto delay = std::chrono::milliseconds(std::llround((start - now) * 1000.0));
    scheduled->timer = m_timers.singleShot(delay, this, [this, weak, message, durationSeconds] {
        if (const std::shared_ptr<Scheduled> fired = weak.lock())
            fired->fired = true;
        m_presenter.presentToast(message, durationSeconds);
    });
    m_scheduled.push_back(std::move(scheduled));
}
