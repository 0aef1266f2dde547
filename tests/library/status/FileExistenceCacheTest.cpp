/*
 * Checks a cache that remembers for under a second whether a file exists. The tests drive it with
 * a fake clock and a scripted probe, changing the scripted files behind its back: an outdated
 * answer proves a cache hit, a current one proves a new probe. The benchmark counts calls and hits
 * alongside, and calls minus hits must equal the probes made.
 */
#include "library/status/FileExistenceCache.h"

#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers from a set of paths and records every question.
struct ScriptedFileSystem {
    QSet<QString> existing;
    QStringList asked;

    // The probe points back to this object, which must stay in place and outlive the cache that
    // uses it.
    FileExistenceCache::Probe probe() {
        return [this](const QString& path) {
            asked << path;
            return existing.contains(path);
        };
    }
};

struct Fixture {
    FakeClock clock;
    // Built from the clock, so it has to be declared after it; members are initialized in
    // declaration order.
    PersistenceBenchmark benchmark{clock, true};
    ScriptedFileSystem files;
};

} // namespace

TEST(FileExistenceCache, reusesAnAnswerForLessThanOneSecond) {
    Fixture f;
    f.clock.setMonotonicSeconds(1000.0);
    f.files.existing = {u"/audio/a.m4a"_s};
    FileExistenceCache cache(f.clock, f.benchmark, true, f.files.probe());

    EXPECT_TRUE(cache.fileExists(u"/audio/a.m4a"_s));
    f.files.existing.clear();
    // The answer is 0.999 seconds old and still used, although the file has vanished.
    f.clock.setMonotonicSeconds(1000.999);
    EXPECT_TRUE(cache.fileExists(u"/audio/a.m4a"_s));
    EXPECT_EQ(f.files.asked, QStringList{u"/audio/a.m4a"_s});

    // At exactly 1.0 seconds the answer has expired. That makes three calls, of which one was a
    // hit and two reached the probe.
    f.clock.setMonotonicSeconds(1001.0);
    EXPECT_FALSE(cache.fileExists(u"/audio/a.m4a"_s));
    EXPECT_EQ(f.files.asked.size(), 2);
    EXPECT_EQ(f.benchmark.fileExistsCalls(), 3);
    EXPECT_EQ(f.benchmark.fileExistsCacheHits(), 1);
}

TEST(FileExistenceCache, remembersMissingFilesToo) {
    Fixture f;
    FileExistenceCache cache(f.clock, f.benchmark, true, f.files.probe());
    EXPECT_FALSE(cache.fileExists(u"/audio/gone.m4a"_s));
    // The file appears at an unchanged time, so the remembered "missing" is still returned.
    f.files.existing = {u"/audio/gone.m4a"_s};
    EXPECT_FALSE(cache.fileExists(u"/audio/gone.m4a"_s));
    EXPECT_EQ(f.files.asked.size(), 1);
}

TEST(FileExistenceCache, asksAgainAfterBeingCleared) {
    Fixture f;
    f.files.existing = {u"/audio/a.m4a"_s};
    FileExistenceCache cache(f.clock, f.benchmark, true, f.files.probe());
    EXPECT_TRUE(cache.fileExists(u"/audio/a.m4a"_s));
    // The clock doesn't move in this test, so only the clearing can explain the second probe.
    cache.clear();
    f.files.existing.clear();
    EXPECT_FALSE(cache.fileExists(u"/audio/a.m4a"_s));
    EXPECT_EQ(f.files.asked.size(), 2);
    EXPECT_EQ(f.benchmark.fileExistsCacheHits(), 0);
}

TEST(FileExistenceCache, emptiesItselfOnceItHoldsTwentyThousandEntries) {
    Fixture f;
    FileExistenceCache cache(f.clock, f.benchmark, true, f.files.probe());
    const QString first = u"/p/0"_s;
    // Fills the cache with distinct paths up to the last size it keeps; the next new path triggers
    // the reset.
    for (int i = 0; i < FileExistenceCache::kMaximumEntriesBeforeReset + 1; ++i)
        cache.fileExists(u"/p/%1"_s.arg(i));
    // Twenty thousand entries are still kept.
    cache.fileExists(first);
    EXPECT_EQ(f.benchmark.fileExistsCacheHits(), 1);

    const qsizetype askedBefore = f.files.asked.size();
    cache.fileExists(u"/p/new"_s);
    cache.fileExists(first);
    // Both calls reached the probe: the new path was unknown, and storing it had thrown out the
    // first one.
    EXPECT_EQ(f.files.asked.size(), askedBefore + 2);
    EXPECT_EQ(f.files.asked.last(), first);
    // The entry stored right after the reset survives it.
    cache.fileExists(u"/p/new"_s);
    EXPECT_EQ(f.benchmark.fileExistsCacheHits(), 2);
}

TEST(FileExistenceCache, asksEveryTimeWithOptimizationsOff) {
    Fixture f;
    f.files.existing = {u"/audio/a.m4a"_s};
    // With false as the third argument, each call goes to the probe; calls are still counted, but
    // no hits.
    FileExistenceCache cache(f.clock, f.benchmark, false, f.files.probe());
    EXPECT_TRUE(cache.fileExists(u"/audio/a.m4a"_s));
    f.files.existing.clear();
    EXPECT_FALSE(cache.fileExists(u"/audio/a.m4a"_s));
    EXPECT_EQ(f.files.asked.size(), 2);
    EXPECT_EQ(f.benchmark.fileExistsCalls(), 2);
    EXPECT_EQ(f.benchmark.fileExistsCacheHits(), 0);
}

TEST(FileExistenceCache, countsEveryCheckFromManyThreads) {
    FakeClock clock;
    PersistenceBenchmark benchmark{clock, true};
    // Atomic because the probe can run on several threads at once.
    std::atomic<int> probes{0};
    FileExistenceCache cache(clock, benchmark, true, [&probes](const QString& path) {
        probes.fetch_add(1);
        return path.endsWith(u'0');
    });
    constexpr int kThreads = 4;
    constexpr int kChecksPerThread = 2000;
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&cache, &wrongAnswers] {
            for (int i = 0; i < kChecksPerThread; ++i) {
                // Just 50 paths, so the threads keep meeting on the same entries. The right answer
                // follows from the path alone: /p/0, /p/10, /p/20, /p/30 and /p/40 exist.
                const QString path = u"/p/%1"_s.arg(i % 50);
                if (cache.fileExists(path) != path.endsWith(u'0'))
                    wrongAnswers.fetch_add(1);
            }
        });
    }
    // The counters are read only after all threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(benchmark.fileExistsCalls(), kThreads * kChecksPerThread);
    // Two threads may both miss the same path, so the number of probes isn't fixed at 50. What
    // holds is that each check is either a hit or a probe, 4 * 2000 = 8000 in total.
    EXPECT_EQ(benchmark.fileExistsCacheHits() + probes.load(), kThreads * kChecksPerThread);
}

TEST(FileExistenceCache, defaultProbeAsksTheFileSystem) {
    TempDir dir;
    const QString path = dir.path() + u"/a.m4a"_s;
    const FileExistenceCache::Probe probe = FileExistenceCache::defaultProbe();
    // Calls the probe directly, with no cache between, so the file created next is seen at once.
    EXPECT_FALSE(probe(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(probe(path));
    EXPECT_FALSE(probe(QString()));
}
