/*
 * Checks the memory lines logged during chunked recognition: progress lines from a plain function,
 * and pressure lines from a monitor that subscribes to a fake memory source. The fake sets the
 * resident size and raises the events, and the captured log is compared whole, so an extra line
 * fails too.
 */
#include "audio/memory/BoundedASRMemory.h"

#include "fakes/platform/FakeMemoryStatus.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;

TEST(BoundedASRMemory, logsTheStartEveryTenthChunkAndTheEnd) {
    FakeMemoryStatus memory;
    memory.residentMB = 1'234.6;
    LogCapture log;
    // 26 calls give four lines: 0, 10, 20 and 25, the last because it is the total. The size
    // 1,234.6 is rounded to 1235.
    for (int finished = 0; finished <= 25; ++finished)
        logBoundedASRMemory(memory, u"parakeet", finished, 25);
    for (int finished = 0; finished <= 1; ++finished)
        logBoundedASRMemory(memory, u"sensevoice", finished, 1);
    EXPECT_EQ(log.lines(), (QStringList{u"[BoundedASR][Memory] backend=parakeet chunks=0/25 rss_mb=1235"_s,
                                        u"[BoundedASR][Memory] backend=parakeet chunks=10/25 rss_mb=1235"_s,
                                        u"[BoundedASR][Memory] backend=parakeet chunks=20/25 rss_mb=1235"_s,
                                        u"[BoundedASR][Memory] backend=parakeet chunks=25/25 rss_mb=1235"_s,
                                        u"[BoundedASR][Memory] backend=sensevoice chunks=0/1 rss_mb=1235"_s,
                                        u"[BoundedASR][Memory] backend=sensevoice chunks=1/1 rss_mb=1235"_s}));
}

TEST(BoundedASRMemory, logsEachPressureEventWithTheResidentSize) {
    FakeMemoryStatus memory;
    BoundedASRMemoryPressureMonitor monitor(memory);
    monitor.ensureStarted();
    // Capture begins after the start, so only lines logged from here on are compared.
    LogCapture log;
    memory.residentMB = 812.4;
    ASSERT_TRUE(memory.raise(MemoryStatus::Pressure::warning));
    // A size of 0 must still produce a line.
    memory.residentMB = 0;
    ASSERT_TRUE(memory.raise(MemoryStatus::Pressure::critical));
    EXPECT_EQ(log.lines(),
              (QStringList{u"[BoundedASR][MemoryPressure] level=warning rss_mb=812 action=diagnostic_only"_s,
                           u"[BoundedASR][MemoryPressure] level=critical rss_mb=0 action=diagnostic_only"_s}));
}

TEST(BoundedASRMemory, startsWatchingOnceHoweverManyRunsStart) {
    FakeMemoryStatus memory;
    BoundedASRMemoryPressureMonitor monitor(memory);
    // Two threads race for the first start, and a third call follows after the join; together they
    // may register only one watch.
    std::thread other([&] { monitor.ensureStarted(); });
    monitor.ensureStarted();
    other.join();
    monitor.ensureStarted();
    EXPECT_EQ(memory.watchCalls(), 1);
}
