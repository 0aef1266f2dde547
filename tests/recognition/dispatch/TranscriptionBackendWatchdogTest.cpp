/*
 * Drives the watchdog on hand-moved time and counts how often its handler runs. start() both arms
 * the watchdog and reports progress; each test moves the clock, then runs the posted steps so that
 * a woken timer can act. The handler's counter, didFire() and the pending timers together show
 * whether it fired, and that it did so once.
 */
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"

#include "audio/PowerTestSupport.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A QCoro task starts when it is called, so the count rises even if nobody awaits the task. The
// counter must outlive the watchdog that holds the handler.
QCoro::Task<> countCall(int* calls) {
    ++*calls;
    co_return;
}

// The watchdog is declared last, so it is destroyed first, while the clock and the counter it uses
// still exist. Its handler captures this, so a run must stay where it was built.
struct WatchedRun {
    FakeClock clock;
    int handlerCalls = 0;
    TranscriptionBackendWatchdog watchdog{300, [this] { return countCall(&handlerCalls); }, AwakeClock{clock, clock}};

    // Moves awake time on and lets the woken timer act.
    void advance(double seconds) {
        clock.advance(seconds);
        runPostedSteps();
    }
};

} // namespace

// A run that keeps reporting is never fired on; once it stops, the watchdog
// fires once, a full time-out after the last report.
TEST(TranscriptionBackendWatchdog, firesOnceAFullTimeoutAfterTheLastProgress) {
    WatchedRun run;
    LogCapture log;
    run.watchdog.start();
    // Ten gaps of 290 s add up to 2900 s, far beyond the time-out, but no single gap reaches 300
    // s.
    for (int report = 0; report < 10; ++report) {
        run.advance(290);
        run.watchdog.start();
    }
    EXPECT_EQ(run.handlerCalls, 0);
    run.advance(299);
    EXPECT_FALSE(run.watchdog.didFire());
    run.advance(1);
    EXPECT_TRUE(run.watchdog.didFire());
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(log.lines(),
              QStringList{u"[TranscriptionWatchdog] no progress for 300s; requesting backend cancellation"_s});
    run.advance(1000);
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(run.clock.pendingTimerCount(), 0);
}

TEST(TranscriptionBackendWatchdog, progressAfterFiringChangesNothing) {
    WatchedRun run;
    run.watchdog.start();
    run.advance(300);
    ASSERT_TRUE(run.watchdog.didFire());
    // A start() after the firing must arm nothing, which the unchanged generation shows; stop()
    // must not clear didFire() either.
    const quint64 generation = run.watchdog.generation();
    run.watchdog.start();
    EXPECT_EQ(run.watchdog.generation(), generation);
    run.watchdog.stop();
    EXPECT_TRUE(run.watchdog.didFire());
    run.advance(600);
    EXPECT_EQ(run.handlerCalls, 1);
}

TEST(TranscriptionBackendWatchdog, stoppedWatchdogWaitsUntilArmedAgain) {
    WatchedRun run;
    run.watchdog.start();
    run.advance(200);
    run.watchdog.stop();
    run.advance(1000);
    EXPECT_FALSE(run.watchdog.didFire());
    EXPECT_EQ(run.clock.pendingTimerCount(), 0);
    run.watchdog.start();
    run.advance(300);
    EXPECT_TRUE(run.watchdog.didFire());
}

TEST(TranscriptionBackendWatchdog, goneWatchdogNeverFires) {
    FakeClock clock;
    int calls = 0;
    {
        // The inner scope destroys the watchdog while it is armed; the clock then passes its 5 s
        // with the counter still alive to catch a late call.
        TranscriptionBackendWatchdog watchdog(5, [&calls] { return countCall(&calls); }, AwakeClock{clock, clock});
        watchdog.start();
    }
    clock.advance(10);
    runPostedSteps();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// An hour of suspend in the middle of a run ends the timer's sleep early at
// wake-up; the watchdog sleeps on for the awake time still missing.
TEST(TranscriptionBackendWatchdog, timeAsleepDoesNotCount) {
    FakeClock clock;
    // Timers woken by hand let the test end a sleep early and move the monotonic and the wall
    // clock by different amounts.
    ManualTimers timers;
    int calls = 0;
    TranscriptionBackendWatchdog watchdog(300, [&calls] { return countCall(&calls); }, AwakeClock{clock, timers});
    watchdog.start();
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 100);
    clock.setNowSeconds(clock.nowSeconds() + 100 + 3'600);
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_FALSE(watchdog.didFire());
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 199);
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_FALSE(watchdog.didFire());
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 1);
    ASSERT_EQ(timers.wakeAll(), 1);
    runPostedSteps();
    EXPECT_TRUE(watchdog.didFire());
    EXPECT_EQ(calls, 1);
    // Each sleep is the awake time still missing: 300 s, then 300 - 100 = 200 s, then 200 - 199 =
    // 1 s. The 3600 s of suspend appear in none of them.
    EXPECT_EQ(timers.delays(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300'000),
                                                                        std::chrono::milliseconds(200'000),
                                                                        std::chrono::milliseconds(1'000)}));
}

// The line names the time-out in whole seconds, the fraction cut off.
TEST(TranscriptionBackendWatchdog, namesItsTimeoutInWholeSeconds) {
    FakeClock clock;
    int calls = 0;
    LogCapture log;
    TranscriptionBackendWatchdog watchdog(12.9, [&calls] { return countCall(&calls); }, AwakeClock{clock, clock});
    watchdog.start();
    clock.advance(12);
    runPostedSteps();
    EXPECT_FALSE(watchdog.didFire());
    clock.advance(1);
    runPostedSteps();
    EXPECT_EQ(log.lines(),
              QStringList{u"[TranscriptionWatchdog] no progress for 12s; requesting backend cancellation"_s});
}
