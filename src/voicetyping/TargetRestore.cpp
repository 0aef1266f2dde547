/*
 * Polls the frontmost application on a timer and, to bring a target forward, tries two kinds of
 * request, each followed by its own wait. Success is judged by what the poll sees, not by what the
 * requests return; those results only choose the failure text.
 */
#include "voicetyping/TargetRestore.h"

#include "core/Clock.h"
#include "core/TimerSleep.h"
#include "platform/apps/RunningApplications.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kFrontmostPollStep = 20ms;
constexpr std::chrono::milliseconds kActivationWait = 300ms;
constexpr std::chrono::milliseconds kSetFrontmostWait = 1200ms;

bool isFrontmost(const RunningApplications& applications, const ApplicationTarget& target) {
    const std::optional<RunningApplication> front = applications.frontmostApplication();
    return front && target.matches(*front);
}

} // namespace

// The target is copied into the coroutine frame, but applications and timers are held by reference
// and must outlive the task.
QCoro::Task<bool> waitUntilFrontmost(RunningApplications& applications, TimerSource& timers, ApplicationTarget target,
                                     std::chrono::nanoseconds timeout, std::stop_token stop) {
    bool front = isFrontmost(applications, target);
    if (front || timeout <= 0ns)
        co_return front;
    // With a time-out of 50 ms the count goes 20, 40, 60: three sleeps, with the last check past
    // the limit.
    for (std::chrono::nanoseconds slept = 0ns; slept < timeout;) {
        co_await sleepOnTimer(timers, kFrontmostPollStep, stop);
        slept += kFrontmostPollStep;
        front = isFrontmost(applications, target);
        if (front || stop.stop_requested())
            co_return front;
    }
    co_return front;
}

QCoro::Task<std::optional<QString>> restoreTargetApp(RunningApplications& applications, TimerSource& timers,
                                                     ApplicationTarget target, std::stop_token stop) {
    if (!applications.runningApplication(target))
        co_return u"target_app_gone"_s;
    const bool activationSent = applications.activate(target);
    const bool frontAfterActivation =
        co_await waitUntilFrontmost(applications, timers, target, kActivationWait, stop);
    if (frontAfterActivation)
        co_return std::nullopt;
    // Some window managers refuse activation requests from another client
    // (focus-stealing prevention); the direct raise and focus is the fallback.
    const int setFrontmostError = applications.setFrontmost(target);
    const bool frontAfterRaise = co_await waitUntilFrontmost(applications, timers, target, kSetFrontmostWait, stop);
    if (frontAfterRaise)
        co_return std::nullopt;
    // One accepted request is enough for the time-out text; the other needs activate to return
    // false and setFrontmost to return a non-zero error.
    if (activationSent || setFrontmostError == 0)
        co_return u"target_restore_timed_out"_s;
    co_return u"target_restore_failed"_s;
}
