/*
 * Drives waits that count only the time the machine is awake, using fake clocks and timers so that
 * no test really sleeps for long. A test starts a wait, moves the monotonic clock, fires the
 * pending timer by hand and runs the posted steps before it looks at the outcome. The recorded
 * timer delays show how the wait split its time. Later tests cover the single sleep without a
 * re-check and scheduled actions.
 */
#include "audio/power/AwakeTime.h"

#include "PowerTestSupport.h"
#include "core/CancelledError.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QObject>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts a wait and keeps its outcome once it ends.
struct RunningWait {
    // Empty while the wait runs, then true when the time has passed or false when it was stopped.
    // It must be declared before the task: the coroutine starts during construction and writes
    // here through a pointer, which also means a RunningWait must not be moved.
    std::optional<bool> outcome;
    QCoro::Task<> task;

    RunningWait(AwakeClock awake, double seconds, std::stop_token stop = {})
        : task(run(awake, seconds, std::move(stop), &outcome)) {}

    // The clock and stop token are taken by value, because the coroutine outlives the constructor
    // call that starts it.
    static QCoro::Task<> run(AwakeClock awake, double seconds, std::stop_token stop, std::optional<bool>* outcome) {
        *outcome = co_await sleepForAwakeTime(awake, seconds, std::move(stop));
    }
};

// Fires its timers at once, as sleeps that keep ending straight away would.
class ImmediateTimers final : public TimerSource {
public:
    int requested = 0;
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds, QObject* context,
                                      std::function<void()> action) override {
        ++requested;
        // A zero delay still goes through the event loop, so the action runs after this call has
        // returned, never inside it.
        return QtTimerSource::shared().singleShot(0ms, context, std::move(action));
    }
    std::unique_ptr<Timer> repeating(std::chrono::milliseconds, QObject*, std::function<void()>) override {
        return nullptr;
    }
};

} // namespace

TEST(AwakeTime, returnsAtOnceForNothingToWaitFor) {
    FakeClock clock;
    ManualTimers timers;
    // NaN counts as nothing to wait for, like zero and negative times.
    for (double seconds : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(runTask(sleepForAwakeTime({clock, timers}, seconds)));
    }
    std::stop_source stopped;
    stopped.request_stop();
    // A stop requested beforehand gives false, and the check below shows that no timer was started
    // for it either.
    EXPECT_FALSE(runTask(sleepForAwakeTime({clock, timers}, 10, stopped.get_token())));
    EXPECT_TRUE(timers.delays().empty());
}

// A sleep that a resume ends early is taken up again for the awake time
// still missing: the 2 hours of suspend (wall clock only) do not count.
TEST(AwakeTime, countsOnlyAwakeTimeAcrossASuspend) {
    FakeClock clock;
    ManualTimers timers;
    RunningWait wait({clock, timers}, 10);
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 4);
    // The wall clock moves 7,204 s but the monotonic clock only 4 s, so 10 - 4 = 6 s are missing
    // and the second timer gets 6,000 ms.
    clock.setNowSeconds(clock.nowSeconds() + 4 + 7'200);
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_FALSE(wait.outcome);
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 6);
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_EQ(wait.outcome, true);
    EXPECT_EQ(timers.delays(), (std::vector<std::chrono::milliseconds>{10'000ms, 6'000ms}));
}

TEST(AwakeTime, sleepsAtMostADayAtATime) {
    FakeClock clock;
    ManualTimers timers;
    // 259,200 s split into three timers of 86,400,000 ms; the outcome must stay empty until the
    // third has fired.
    RunningWait wait({clock, timers}, 3 * 86'400);
    for (int day = 0; day < 3; ++day) {
        EXPECT_FALSE(wait.outcome);
        clock.setMonotonicSeconds(clock.monotonicSeconds() + 86'400);
        ASSERT_EQ(timers.wakeAll(), 1);
        runPostedSteps();
    }
    EXPECT_EQ(wait.outcome, true);
    EXPECT_EQ(timers.delays(), std::vector<std::chrono::milliseconds>(3, 86'400'000ms));
}

// Sleeps that keep ending straight away cannot hang the wait: the 64th
// early wake-up fires it, with a line that says so.
TEST(AwakeTime, givesUpAfterSixtyFourEarlyWakes) {
    // This clock never moves, so each wake-up finds the full 10 s still missing and the log
    // reports elapsed=0.0.
    FakeClock clock;
    ImmediateTimers timers;
    LogCapture log;
    EXPECT_TRUE(runTask(sleepForAwakeTime({clock, timers}, 10)));
    EXPECT_EQ(timers.requested, 64);
    EXPECT_EQ(log.lines(), QStringList{u"[AwakeTime] gave up after 64 early wakes, seconds=10.0, elapsed=0.0; firing"_s});
}

TEST(AwakeTime, endsAWaitAsCancelledWhenStopped) {
    FakeClock clock;
    ManualTimers timers;
    std::stop_source stop;
    RunningWait wait({clock, timers}, 10, stop.get_token());
    runPostedSteps();
    stop.request_stop();
    runPostedSteps();
    EXPECT_EQ(wait.outcome, false);

    std::stop_source plain;
    plain.request_stop();
    // This form has no result to return, so a stop arrives as an exception instead of false.
    EXPECT_THROW(runTask(sleepOnSuspendingClock({clock, timers}, 5, plain.get_token())), CancelledError);
}

namespace {

// Sets the flag only if the sleep ends normally; an exception would leave it false.
QCoro::Task<> sleepThenMark(AwakeClock awake, double seconds, bool* done) {
    co_await sleepOnSuspendingClock(awake, seconds);
    *done = true;
}

} // namespace

// One sleep, however early it ends: no re-check of the awake time.
TEST(AwakeTime, sleepsOnceOnTheSuspendingClock) {
    // The clock is not moved here, yet one wake-up must be enough to finish.
    FakeClock clock;
    ManualTimers timers;
    bool done = false;
    QCoro::Task<> sleeping = sleepThenMark({clock, timers}, 0.5, &done);
    EXPECT_EQ(timers.delays(), std::vector<std::chrono::milliseconds>{500ms});
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_TRUE(done);
    EXPECT_EQ(timers.delays().size(), 1u);
}

TEST(AwakeTime, runsAScheduledActionOnceUnlessCancelledFirst) {
    FakeClock clock;
    int ran = 0;
    // One FakeClock serves as both clock and timer source, so advance() moves the time and fires
    // what is due. The actions add 1 and 10, so the sum tells which of them ran.
    const CancelAction cancelled = scheduleAfterAwakeTime({clock, clock}, 5, nullptr, [&] { ++ran; });
    cancelled();
    const CancelAction kept = scheduleAfterAwakeTime({clock, clock}, 5, nullptr, [&] { ran += 10; });
    clock.advance(4.9);
    runPostedSteps();
    EXPECT_EQ(ran, 0);
    clock.advance(0.2);
    runPostedSteps();
    EXPECT_EQ(ran, 10);
    // Cancelling after the action has run must change nothing.
    kept();
    clock.advance(10);
    runPostedSteps();
    EXPECT_EQ(ran, 10);
}

TEST(AwakeTime, dropsAScheduledActionWhoseContextDied) {
    FakeClock clock;
    int ran = 0;
    auto context = std::make_unique<QObject>();
    scheduleAfterAwakeTime({clock, clock}, 1, context.get(), [&] { ++ran; });
    // The context dies before the 1 s is up, so the action must not run when the clock passes it.
    context.reset();
    clock.advance(2);
    runPostedSteps();
    EXPECT_EQ(ran, 0);
}

TEST(AwakeDeadline, isEqualByItsUptime) {
    // Both values are exact in binary, so rounding plays no part in the comparison.
    EXPECT_EQ(AwakeDeadline{12.5}, AwakeDeadline{12.5});
    EXPECT_NE(AwakeDeadline{12.5}, AwakeDeadline{12.25});
}
