#include "voicetyping/BoundedPreviewCall.h"

#include "audio/power/AwakeTime.h"
#include "core/TimerSleep.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace boundedpreviewcalltest {

using Outcome = std::optional<MeetingPreviewCallOutcome>;

const QString kGaveUpLine = u"[MeetingLivePreview] call timer gave up after 64 early wakes; call left unbounded"_s;

std::chrono::milliseconds millisecondsOf(double seconds) {
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

// Runs what the fake clock's timers resumed: each resumption is one posted call.
void settle() {
    for (int pass = 0; pass < 16; ++pass)
        QCoreApplication::processEvents();
}

// What a scripted engine call saw.
struct CallRecord {
    bool finished = false;
    bool stopRequested = false;
};

// An engine call that takes `seconds` on the fake clock and does not end
// early when asked to stop, as a hung engine would not; 0 returns at once.
QCoro::Task<MeetingPreviewCallOutcome> scriptedCall(FakeClock& clock, double seconds, std::stop_token stop,
                                                    std::shared_ptr<CallRecord> record) {
    if (seconds > 0)
        co_await sleepOnTimer(clock, millisecondsOf(seconds));
    record->finished = true;
    record->stopRequested = stop.stop_requested();
    co_return MeetingPreviewCallOutcome::text(u"hello there"_s);
}

BoundedPreviewCallWork callTaking(FakeClock& clock, double seconds, std::shared_ptr<CallRecord> record) {
    return [&clock, seconds, record](std::stop_token stop) { return scriptedCall(clock, seconds, stop, record); };
}

// The sleeps the timer asked for, in seconds.
struct SleepRecord {
    std::vector<double> requested;
};

// The awake-time sleep the controller passes, on the fake clock.
BoundedPreviewCallSleep awakeSleep(FakeClock& clock, std::shared_ptr<SleepRecord> record) {
    return [&clock, record](double seconds, std::stop_token stop) {
        record->requested.push_back(seconds);
        return sleepOnSuspendingClock(AwakeClock{clock, clock}, seconds, stop);
    };
}

std::function<double()> uptimeOf(const FakeClock& clock) {
    return [&clock] { return clock.monotonicSeconds(); };
}

TEST(BoundedPreviewCall, returnsTheOutcomeOfACallThatEndsInTimeAndCancelsTheTimer) {
    FakeClock clock;
    auto call = std::make_shared<CallRecord>();
    auto sleeps = std::make_shared<SleepRecord>();
    RunningTask<Outcome> race(bounded(10, uptimeOf(clock), awakeSleep(clock, sleeps), callTaking(clock, 3, call)));
    settle();
    EXPECT_EQ(sleeps->requested, std::vector<double>{10.0});
    clock.advance(3s);
    settle();
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.result(), MeetingPreviewCallOutcome::text(u"hello there"_s));
    EXPECT_FALSE(call->stopRequested);
    // The timer's sleep ended with the race.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    clock.advance(10s);
    settle();
    EXPECT_EQ(sleeps->requested.size(), 1u);
}

TEST(BoundedPreviewCall, givesNothingWhenTheLimitRunsOutAndDropsTheLateOutcome) {
    FakeClock clock;
    auto call = std::make_shared<CallRecord>();
    auto sleeps = std::make_shared<SleepRecord>();
    RunningTask<Outcome> race(bounded(2, uptimeOf(clock), awakeSleep(clock, sleeps), callTaking(clock, 5, call)));
    settle();
    clock.advance(1999ms);
    settle();
    EXPECT_FALSE(race.done());
    clock.advance(1ms);
    settle();
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.result(), std::nullopt);
    EXPECT_FALSE(call->finished);

    clock.advance(3s);
    settle();
    EXPECT_TRUE(call->finished);
    EXPECT_TRUE(call->stopRequested);
    EXPECT_EQ(race.result(), std::nullopt);
}

// Suspends until the stop token is triggered and resumes inside that very
// request, as an engine that answers a stop at once would. It only points at
// the coroutine's locals: GCC 12 destroys a co_await operand twice.
using StopResumption = std::optional<std::stop_callback<std::function<void()>>>;

struct ResumeOnStop {
    const std::stop_token* stop;
    StopResumption* onStop;
    bool await_ready() const { return stop->stop_requested(); }
    void await_suspend(std::coroutine_handle<> waiter) { onStop->emplace(*stop, [waiter] { waiter.resume(); }); }
    void await_resume() const {}
};

QCoro::Task<MeetingPreviewCallOutcome> callEndingWhenStopped(std::stop_token stop) {
    StopResumption onStop;
    co_await ResumeOnStop{&stop, &onStop};
    co_return MeetingPreviewCallOutcome::skipped(u"cancelled"_s);
}

TEST(BoundedPreviewCall, dropsTheAnswerOfACallThatEndsWhenAskedToStop) {
    FakeClock clock;
    auto sleeps = std::make_shared<SleepRecord>();
    const BoundedPreviewCallWork call = [](std::stop_token stop) { return callEndingWhenStopped(stop); };
    RunningTask<Outcome> race(bounded(2, uptimeOf(clock), awakeSleep(clock, sleeps), call));
    settle();
    clock.advance(2s);
    settle();
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.result(), std::nullopt);
}

// Nothing to wait for: the timer fires before its first sleep, unless the
// call had already answered.
TEST(BoundedPreviewCall, firesAtOnceForALimitOfNothing) {
    struct Case {
        double limit;
        double callSeconds;
        Outcome expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Outcome answered = MeetingPreviewCallOutcome::text(u"hello there"_s);
    const Case cases[] = {
        {0, 1, std::nullopt}, {-3, 1, std::nullopt}, {nan, 1, std::nullopt},
        {0, 0, answered},     {-3, 0, answered},     {nan, 0, answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " / " << c.callSeconds);
        FakeClock clock;
        auto call = std::make_shared<CallRecord>();
        auto sleeps = std::make_shared<SleepRecord>();
        RunningTask<Outcome> race(
            bounded(c.limit, uptimeOf(clock), awakeSleep(clock, sleeps), callTaking(clock, c.callSeconds, call)));
        settle();
        ASSERT_TRUE(race.done());
        EXPECT_EQ(race.result(), c.expected);
        EXPECT_TRUE(sleeps->requested.empty());
        // A call still running when the timer fired was asked to stop.
        clock.advance(1s);
        settle();
        EXPECT_TRUE(call->finished);
        EXPECT_EQ(call->stopRequested, !c.expected);
    }
}

TEST(BoundedPreviewCall, treatsALimitAboveADayAsADay) {
    FakeClock clock;
    auto call = std::make_shared<CallRecord>();
    auto sleeps = std::make_shared<SleepRecord>();
    RunningTask<Outcome> race(
        bounded(1e9, uptimeOf(clock), awakeSleep(clock, sleeps), callTaking(clock, 100'000, call)));
    settle();
    EXPECT_EQ(sleeps->requested, std::vector<double>{86'400.0});
    clock.advance(86'399s);
    settle();
    EXPECT_FALSE(race.done());
    clock.advance(1s);
    settle();
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.result(), std::nullopt);
    EXPECT_EQ(sleeps->requested.size(), 1u);
    clock.advance(13'600s);
    settle();
    EXPECT_TRUE(call->finished);
    EXPECT_TRUE(call->stopRequested);
}

// A sleep that keeps ending at once would spin the timer: it stops after the
// 64th early wake, says so once, and the call then runs to its end.
TEST(BoundedPreviewCall, givesUpAfterSixtyFourEarlyWakesAndLetsTheCallFinish) {
    struct Case {
        const char* name;
        bool throws;
    };
    const Case cases[] = {{"returns at once", false}, {"throws at once", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        LogCapture log;
        auto call = std::make_shared<CallRecord>();
        auto wakes = std::make_shared<int>(0);
        const bool throws = c.throws;
        const BoundedPreviewCallSleep restless = [wakes, throws](double, std::stop_token) -> QCoro::Task<> {
            ++*wakes;
            if (throws)
                throw std::runtime_error("woken");
            return []() -> QCoro::Task<> { co_return; }();
        };
        RunningTask<Outcome> race(bounded(10, uptimeOf(clock), restless, callTaking(clock, 12, call)));
        settle();
        EXPECT_EQ(*wakes, 64);
        EXPECT_EQ(log.count(kGaveUpLine), 1);
        EXPECT_FALSE(race.done());
        clock.advance(12s);
        settle();
        ASSERT_TRUE(race.done());
        EXPECT_EQ(race.result(), MeetingPreviewCallOutcome::text(u"hello there"_s));
        EXPECT_FALSE(call->stopRequested);
        EXPECT_EQ(*wakes, 64);
    }
}

// The system slept for an hour 8 s into a 10 s limit; the resume ended the
// sleep early. Uptime did not move while asleep, so 2 s are still left.
TEST(BoundedPreviewCall, countsOnlyAwakeTimeAcrossASystemSleep) {
    struct Case {
        double callSeconds;
        bool answered;
    };
    const Case cases[] = {{9.999, true}, {10.001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callSeconds);
        FakeClock clock;
        auto call = std::make_shared<CallRecord>();
        auto sleeps = std::make_shared<SleepRecord>();
        // The first sleep is ended by the resume after 8 s of awake time.
        const BoundedPreviewCallSleep suspending = [&clock, sleeps](double seconds, std::stop_token stop) {
            sleeps->requested.push_back(seconds);
            const double until = sleeps->requested.size() == 1 ? 8.0 : seconds;
            return sleepOnTimer(clock, millisecondsOf(until), stop);
        };
        RunningTask<Outcome> race(bounded(10, uptimeOf(clock), suspending, callTaking(clock, c.callSeconds, call)));
        settle();
        clock.advance(8s);
        clock.setNowSeconds(clock.nowSeconds() + 3'600);
        settle();
        ASSERT_EQ(sleeps->requested.size(), 2u);
        EXPECT_EQ(sleeps->requested[0], 10.0);
        EXPECT_NEAR(sleeps->requested[1], 2.0, 1e-9);
        EXPECT_FALSE(race.done());
        clock.advance(2001ms);
        settle();
        ASSERT_TRUE(race.done());
        EXPECT_EQ(race.result().has_value(), c.answered);
    }
}

TEST(BoundedPreviewCall, reportsACallThatThrowsAsFailed) {
    FakeClock clock;
    auto sleeps = std::make_shared<SleepRecord>();
    const BoundedPreviewCallWork throwing = [](std::stop_token) -> QCoro::Task<MeetingPreviewCallOutcome> {
        throw std::runtime_error("engine gone");
    };
    RunningTask<Outcome> race(bounded(10, uptimeOf(clock), awakeSleep(clock, sleeps), throwing));
    settle();
    ASSERT_TRUE(race.done());
    const Outcome outcome = race.result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MeetingPreviewCallOutcome::Kind::failed);
    EXPECT_FALSE(outcome->value.isEmpty());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Resumes the awaiting coroutine on a thread of its own, as an engine whose
// answer comes back on its worker would.
struct ResumeOnWorker {
    std::thread& worker;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        worker = std::thread([waiter] { waiter.resume(); });
    }
    void await_resume() const {}
};

QCoro::Task<MeetingPreviewCallOutcome> callEndingOnWorker(std::thread* worker) {
    co_await ResumeOnWorker{*worker};
    co_return MeetingPreviewCallOutcome::text(u"from the worker"_s);
}

struct Delivered {
    Outcome outcome;
    bool onCallerThread = false;
};

QCoro::Task<Delivered> boundedOnCaller(FakeClock* clock, std::thread* worker) {
    auto sleeps = std::make_shared<SleepRecord>();
    QThread* const caller = QThread::currentThread();
    auto racing = bounded(10, uptimeOf(*clock), awakeSleep(*clock, sleeps),
                          [worker](std::stop_token) { return callEndingOnWorker(worker); });
    Delivered delivered;
    delivered.outcome = co_await std::move(racing);
    delivered.onCallerThread = QThread::currentThread() == caller;
    co_return delivered;
}

TEST(BoundedPreviewCall, deliversTheResultOnTheCallersThread) {
    FakeClock clock;
    std::thread worker;
    RunningTask<Delivered> race(boundedOnCaller(&clock, &worker));
    EXPECT_TRUE(spinUntil([&] { return race.done(); }));
    ASSERT_TRUE(worker.joinable());
    worker.join();
    const Delivered delivered = race.result();
    EXPECT_EQ(delivered.outcome, MeetingPreviewCallOutcome::text(u"from the worker"_s));
    EXPECT_TRUE(delivered.onCallerThread);
}

} // namespace boundedpreviewcalltest
