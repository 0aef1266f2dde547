#pragma once

#include "platform/apps/RunningApplications.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <stop_token>

class TimerSource;

// Bringing the dictation-start application back to the front before a paste.
// GUI thread; the waits sleep on the timer source.

// Activation through the window manager, then the direct raise and focus;
// none when the application came to the front, else "target_app_gone",
// "target_restore_failed" (neither step could be sent) or
// "target_restore_timed_out".
QCoro::Task<std::optional<QString>> restoreTargetApp(RunningApplications& applications, TimerSource& timers,
                                                     ApplicationTarget target, std::stop_token stop = {});

// Whether the target application is frontmost: checked at once and after
// every 20 ms of sleep, the sleeps counted rather than measured, the last
// check after the sleep that reaches `timeout`. A zero time-out checks once;
// a stop ends the wait with one more check.
QCoro::Task<bool> waitUntilFrontmost(RunningApplications& applications, TimerSource& timers, ApplicationTarget target,
                                     std::chrono::nanoseconds timeout, std::stop_token stop = {});
