/*
 * Suspends a coroutine on a one-shot result that the timer and the stop token both resolve.
 */
#include "core/TimerSleep.h"

#include "core/OneShotResult.h"

#include <QObject>

#include <memory>

QCoro::Task<> sleepOnTimer(TimerSource& timers, std::chrono::milliseconds delay, std::stop_token stop) {
    auto woken = std::make_shared<OneShotResult<void>>();
    QObject anchor;
    const auto wake = [woken] { woken->resolve(); };
    const std::unique_ptr<TimerSource::Timer> timer = timers.singleShot(delay, &anchor, wake);
    // A stop requested beforehand runs wake inside this constructor, so the result is resolved
    // before the wait begins.
    const std::stop_callback onStop(stop, wake);
    co_await woken->wait(anchor);
}
