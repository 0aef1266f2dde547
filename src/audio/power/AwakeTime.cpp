/*
 * Waits measured on the awake clock, written as coroutines. The main wait sleeps on timers in a
 * loop and lets the clock alone decide whether the time has passed, up to a limit of early wakes.
 * Scheduled actions run that wait in a detached task, which shares a small state block with the
 * cancel action handed to the caller. The plain sleep at the end makes one timer sleep without
 * checking the clock again, and reports a stop by throwing.
 */
#include "audio/power/AwakeTime.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/TimerSleep.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

std::chrono::milliseconds delayFor(double seconds) {
    // Written as a negation so that NaN gives 0 as well; 0.0102 s becomes 11 ms.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    // Rounded up, so that a timer's own resolution never counts as an early wake.
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

// Held by both the waiting task and the cancel action, so either may outlive the other.
struct Scheduled {
    std::stop_source stop;
    std::atomic<bool> cancelled = false;
};

QCoro::Task<> runScheduled(AwakeClock awake, double seconds, std::shared_ptr<Scheduled> scheduled,
                           QPointer<QObject> context, bool hadContext, std::function<void()> action) {
    const bool passed = co_await sleepForAwakeTime(awake, seconds, scheduled->stop.get_token());
    // A dead context and one never given both leave the pointer null; hadContext tells them apart.
    if (!passed || scheduled->cancelled || (hadContext && !context))
        co_return;
    // Nobody awaits this task: an exception would vanish here.
    try {
        action();
    } catch (const std::exception& error) {
        logLine(u"AwakeTime", u"scheduled action failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"AwakeTime", u"scheduled action failed"_s);
    }
}

} // namespace

double AwakeClock::now() const {
    return clock.monotonicSeconds();
}

QCoro::Task<bool> sleepForAwakeTime(AwakeClock awake, double seconds, std::stop_token stop) {
    const double start = awake.now();
    if (stop.stop_requested())
        co_return false;
    const double target = seconds >= 0 ? seconds : 0;
    double remaining = target - (awake.now() - start);
    if (remaining <= 0)
        co_return true;
    // Sleeps cut to the daily maximum count as wakes too: 200,000 s takes three, of 86,400, 86,400
    // and 27,200 s.
    for (int wakes = 1;; ++wakes) {
        co_await sleepOnTimer(awake.timers, delayFor(std::min(remaining, kLongestAwakeSleepSeconds)), stop);
        // Tested before the clock, so a stop wins even when the time has passed as well.
        if (stop.stop_requested())
            co_return false;
        const double elapsed = awake.now() - start;
        remaining = target - elapsed;
        if (remaining <= 0)
            co_return true;
        if (wakes >= kAwakeEarlyWakeLimit) {
            logLine(u"AwakeTime", u"gave up after %1 early wakes, seconds=%2, elapsed=%3; firing"_s.arg(
                                      QString::number(kAwakeEarlyWakeLimit), QString::number(target, 'f', 1),
                                      QString::number(elapsed, 'f', 1)));
            co_return true;
        }
    }
}

// QCoro tasks start at once: with a wait of 0 the action runs inside this call, before the caller
// holds the cancel action.
CancelAction scheduleAfterAwakeTime(AwakeClock awake, double seconds, QObject* context, std::function<void()> action) {
    auto scheduled = std::make_shared<Scheduled>();
    // Detached: its frame ends by itself when the wait does.
    runScheduled(awake, seconds, scheduled, QPointer<QObject>(context), context != nullptr, std::move(action));
    return [scheduled] {
        // Set before request_stop(), which runs stop callbacks inside the call; it also covers a
        // wait that ended just before the cancel.
        scheduled->cancelled = true;
        scheduled->stop.request_stop();
    };
}

QCoro::Task<> sleepOnSuspendingClock(AwakeClock awake, double seconds, std::stop_token stop) {
    if (!stop.stop_requested())
        co_await sleepOnTimer(awake.timers, delayFor(seconds), stop);
    if (stop.stop_requested())
        throw CancelledError();
}
