#include "app/watchdog/MainThreadWatchdog.h"

#include "fakes/core/FakeClock.h"
#include "fakes/diagnostics/FakeStallReporter.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/signals/TerminationSignals.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// The watchdog with its thread, clock and exit under the test's control: no
// thread runs, the test runs each cycle itself.
class MainThreadWatchdogTest : public ::testing::Test {
protected:
    void TearDown() override { TerminationSignals::sigtermReceived().store(0); }

    MainThreadWatchdog::Hooks hooks() {
        return {
            .createDetachedThread =
                [this](MainThreadWatchdog::ThreadEntry, void*) {
                    ++threadsCreated;
                    return threadCreationResult;
                },
            .monotonicSeconds = [this] { return now; },
            .forceExit = [this] { ++forcedExits; },
        };
    }

    double now = 100.0;
    int threadsCreated = 0;
    int threadCreationResult = 0;
    int forcedExits = 0;
    FakeStallReporter reporter;
    FakeSettingsStore settings;
    FakeClock clock;
    DeviceMemoryUtil deviceMemory{settings, clock, {}};
};

TEST_F(MainThreadWatchdogTest, startsOnlyOnce) {
    MainThreadWatchdog watchdog(hooks());
    EXPECT_FALSE(watchdog.isRunning());
    watchdog.start(deviceMemory, reporter, [] { return 5u; });
    watchdog.start(deviceMemory, reporter, [] { return 7u; });

    EXPECT_TRUE(watchdog.isRunning());
    EXPECT_EQ(threadsCreated, 1);
    EXPECT_EQ(reporter.attachCalls, 1);
    ASSERT_EQ(reporter.activityProviderSets, 1);
    EXPECT_EQ(reporter.activityProvider(), 5u);
    EXPECT_TRUE(reporter.monitorStates.isEmpty());
}

TEST_F(MainThreadWatchdogTest, reportsThreadCreationFailure) {
    threadCreationResult = EAGAIN;
    LogCapture log;
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);

    const QString code = QString::number(EAGAIN);
    EXPECT_TRUE(log.contains(u"[Watchdog] ❌ Failed to create POSIX thread: "_s + code));
    EXPECT_EQ(reporter.monitorStates, QStringList{u"watchdog_thread_failed("_s + code + u")"_s});
    EXPECT_EQ(reporter.attachCalls, 1);
}

TEST_F(MainThreadWatchdogTest, sigtermForcesExitOnceHeartbeatIsOlderThanThreeSeconds) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    TerminationSignals::sigtermReceived().store(1);

    now = 103.0;
    EXPECT_FALSE(watchdog.runCycle());
    now = 103.01;
    EXPECT_TRUE(watchdog.runCycle());
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(MainThreadWatchdogTest, heartbeatsKeepSigtermFromForcingExit) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    TerminationSignals::sigtermReceived().store(1);

    now = 102.5;
    watchdog.recordHeartbeat();
    now = 105.5;
    EXPECT_FALSE(watchdog.runCycle());
    EXPECT_EQ(forcedExits, 0);
}

TEST_F(MainThreadWatchdogTest, suspensionHoldsOffSigtermAndResumeRenewsHeartbeat) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    watchdog.suspend();
    TerminationSignals::sigtermReceived().store(1);

    now = 160.0;
    EXPECT_FALSE(watchdog.runCycle());
    watchdog.resume();
    now = 163.0;
    EXPECT_FALSE(watchdog.runCycle());
    now = 163.5;
    EXPECT_TRUE(watchdog.runCycle());
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(MainThreadWatchdogTest, markedQuitGetsTerminationGraceThenOneSecond) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    watchdog.markQuitRequested();
    watchdog.beginTerminationGrace();

    EXPECT_FALSE(watchdog.runCycle());
    now = 109.0;
    EXPECT_FALSE(watchdog.runCycle());
    watchdog.endTerminationGrace();
    now = 109.5;
    EXPECT_FALSE(watchdog.runCycle());
    now = 110.5;
    EXPECT_FALSE(watchdog.runCycle());
    now = 110.51;
    EXPECT_TRUE(watchdog.runCycle());
    EXPECT_EQ(forcedExits, 1);
    EXPECT_TRUE(watchdog.isQuitRequested());
}

TEST_F(MainThreadWatchdogTest, stallReporterReceivesEveryCycleThatDoesNotExit) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);

    now = 160.0; // a minute without heartbeat and no SIGTERM: only reported
    EXPECT_FALSE(watchdog.runCycle());
    watchdog.suspend();
    watchdog.markQuitRequested();
    now = 160.5;
    EXPECT_FALSE(watchdog.runCycle());

    const QList<FakeStallReporter::Tick> expected{{false, false, 160.0}, {true, true, 160.5}};
    EXPECT_EQ(reporter.ticks(), expected);
}

// The watchdog's thread runs until the process ends, the reporter it feeds
// goes with the services before that: once detached, no cycle reaches it.
TEST_F(MainThreadWatchdogTest, detachedStallReporterReceivesNoFurtherCycles) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    now = 101.0;
    EXPECT_FALSE(watchdog.runCycle());

    FakeStallReporter other;
    watchdog.detachStallReporter(other); // not the one it feeds: no effect
    now = 101.5;
    EXPECT_FALSE(watchdog.runCycle());
    watchdog.detachStallReporter(reporter);
    now = 102.0;
    EXPECT_FALSE(watchdog.runCycle());

    const QList<FakeStallReporter::Tick> expected{{false, false, 101.0}, {false, false, 101.5}};
    EXPECT_EQ(reporter.ticks(), expected);
    EXPECT_TRUE(other.ticks().isEmpty());
}

} // namespace
