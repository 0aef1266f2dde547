#include "recognition/dispatch/TranscriptionBackendWatchdog.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> countCall(int* calls) {
    ++*calls;
    co_return;
}

struct WatchedRun {
    FakeClock clock;
    int handlerCalls = 0;
    TranscriptionBackendWatchdog watchdog{300, [this] { return countCall(&handlerCalls); }, clock};
};

} // namespace

// A run that keeps reporting is never fired on; once it stops, the watchdog
// fires once, a full time-out after the last report.
TEST(TranscriptionBackendWatchdog, firesOnceAFullTimeoutAfterTheLastProgress) {
    WatchedRun run;
    LogCapture log;
    run.watchdog.start();
    for (int report = 0; report < 10; ++report) {
        run.clock.advance(290);
        run.watchdog.start();
    }
    EXPECT_EQ(run.handlerCalls, 0);
    run.clock.advance(299.9);
    EXPECT_FALSE(run.watchdog.didFire());
    run.clock.advance(0.1);
    EXPECT_TRUE(run.watchdog.didFire());
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(log.lines(),
              QStringList{u"[TranscriptionWatchdog] no progress for 300s; requesting backend cancellation"_s});
    run.clock.advance(1000);
    EXPECT_EQ(run.handlerCalls, 1);
}

TEST(TranscriptionBackendWatchdog, progressAfterFiringChangesNothing) {
    WatchedRun run;
    run.watchdog.start();
    run.clock.advance(300);
    ASSERT_TRUE(run.watchdog.didFire());
    const quint64 generation = run.watchdog.generation();
    run.watchdog.start();
    EXPECT_EQ(run.watchdog.generation(), generation);
    run.watchdog.stop();
    EXPECT_TRUE(run.watchdog.didFire());
    run.clock.advance(600);
    EXPECT_EQ(run.handlerCalls, 1);
}

TEST(TranscriptionBackendWatchdog, stoppedWatchdogWaitsUntilArmedAgain) {
    WatchedRun run;
    run.watchdog.start();
    run.clock.advance(200);
    run.watchdog.stop();
    run.clock.advance(1000);
    EXPECT_FALSE(run.watchdog.didFire());
    EXPECT_EQ(run.clock.pendingTimerCount(), 0);
    run.watchdog.start();
    run.clock.advance(300);
    EXPECT_TRUE(run.watchdog.didFire());
}

TEST(TranscriptionBackendWatchdog, goneWatchdogNeverFires) {
    FakeClock clock;
    int calls = 0;
    {
        TranscriptionBackendWatchdog watchdog(5, [&calls] { return countCall(&calls); }, clock);
        watchdog.start();
    }
    clock.advance(10);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}
