#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>

class Clock;
class QObject;
class TimerSource;

// Awake time: seconds during which the machine ran. The clock's monotonic
// seconds (CLOCK_MONOTONIC) stop while the system is suspended, and so do
// the timer source's timers (Qt's run on the same clock), so waits on them
// count awake time only.
struct AwakeClock {
    const Clock& clock;
    TimerSource& timers;

    double now() const;
};

// A point on the awake-time scale; comparing it with now is the user's business.
struct AwakeDeadline {
    double uptime = 0;
    bool operator==(const AwakeDeadline&) const = default;
};

inline constexpr double kLongestAwakeSleepSeconds = 86'400;
inline constexpr int kAwakeEarlyWakeLimit = 64;

// Waits until `seconds` of awake time have passed, re-checking after every
// wake-up: true when they have (or when the 64th wake-up still came early,
// which is logged and counts as passed, so a timer may fire early but never
// hangs); false when the stop token was triggered. A negative or NaN
// duration counts as 0. Resumes on the calling thread; never throws.
QCoro::Task<bool> sleepForAwakeTime(AwakeClock awake, double seconds, std::stop_token stop = {});

using CancelAction = std::function<void()>;

// Runs `action` on the calling thread once `seconds` of awake time have
// passed, unless the returned action cancelled it first or `context` died;
// cancelling afterwards does nothing.
CancelAction scheduleAfterAwakeTime(AwakeClock awake, double seconds, QObject* context, std::function<void()> action);

// One plain sleep on the awake clock; throws CancelledError when stopped.
QCoro::Task<> sleepOnSuspendingClock(AwakeClock awake, double seconds, std::stop_token stop = {});
