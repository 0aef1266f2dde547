/*
 * Drives the persistence benchmark with a fake clock and checks its log lines, its totals and its
 * summary. A save is reported in parts: the snapshot time and the components from the writer come
 * first, and recording the save itself uses them up and logs one line. A load is opened, filled
 * with read figures and phases, and closed, which logs it and keeps it for the summary. Further
 * tests count from several threads and swap the shared instance.
 */
#include "diagnostics/PersistenceBenchmark.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing line gives an empty string, so the caller's comparison fails and no index runs out of
// range.
QString lineStartingWith(const QStringList& lines, const QString& prefix) {
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line;
    }
    return QString();
}

QString savesLine(const PersistenceBenchmark& benchmark) {
    return lineStartingWith(benchmark.summaryLines(), u"[PersistenceBench] saves="_s);
}

QString componentsLine(const PersistenceBenchmark& benchmark) {
    return lineStartingWith(benchmark.summaryLines(), u"[PersistenceBench] save_components "_s);
}

// Leaves the snapshot time alone, since the benchmark gets that by other ways: as an argument of
// the save or from an earlier snapshot call.
PersistenceBenchmark::SaveComponents components(const QString& outcome) {
    PersistenceBenchmark::SaveComponents c;
    c.outcome = outcome;
    c.encodeMs = 2.0;
    c.compareMs = 0.5;
    c.writeMs = 3.0;
    c.fsyncMs = 4.0;
    c.bytes = 1024;
    c.rowsReused = 7;
    c.rowsEncoded = 3;
    return c;
}

} // namespace

TEST(PersistenceBenchmark, countsEachSaveUnderItsOutcome) {
    struct Case {
        std::optional<QString> reported;
        bool succeeded;
        QString outcome;
        QString counts;
    };
    // A reported outcome is counted by its exact spelling, so "Written" shows up in the log line
    // but in none of the three counts. Both unchanged kinds share one count. A save that did not
    // succeed counts as failed even if the writer reported "written", and with no report the
    // outcome is "unknown".
    const Case cases[] = {
        {u"written"_s, true, u"written"_s, u"written=1 unchanged_skipped=0 failed=0"_s},
        {u"unchanged"_s, true, u"unchanged"_s, u"written=0 unchanged_skipped=1 failed=0"_s},
        {u"unchanged-disk"_s, true, u"unchanged-disk"_s, u"written=0 unchanged_skipped=1 failed=0"_s},
        {u"failed"_s, true, u"failed"_s, u"written=0 unchanged_skipped=0 failed=1"_s},
        {u"written"_s, false, u"stale-or-failed"_s, u"written=0 unchanged_skipped=0 failed=1"_s},
        {std::nullopt, true, u"unknown"_s, u"written=0 unchanged_skipped=0 failed=0"_s},
        {u"Written"_s, true, u"Written"_s, u"written=0 unchanged_skipped=0 failed=0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.toStdString());
        FakeClock clock;
        // A new benchmark for each case keeps the totals at one save.
        PersistenceBenchmark benchmark(clock, true);
        if (c.reported)
            benchmark.recordSaveComponents(components(*c.reported));
        LogCapture capture;
        benchmark.recordSave(u"async"_s, false, c.succeeded, 1.0, 10, 5.0, std::nullopt);
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(capture.lines().first().startsWith(u"[PersistenceBench] save=async outcome="_s + c.outcome
                                                        + u" wall_ms="_s));
        EXPECT_TRUE(savesLine(benchmark).startsWith(u"[PersistenceBench] saves=1 sync=0 "_s + c.counts + u' '))
            << savesLine(benchmark).toStdString();
    }
}

// The writer reported 2.0 ms of encoding and 1024 bytes, yet all its figures come out as zero, in
// the log line and in the totals. Only the snapshot time of 1.5 ms stays, because it came with the
// save call and was spent whatever the outcome.
TEST(PersistenceBenchmark, failedSaveDiscardsTheComponentsTheWriterReported) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    benchmark.recordSaveComponents(components(u"written"_s));
    LogCapture capture;
    benchmark.recordSave(u"async"_s, false, false, 1.5, 12, 9.0, std::nullopt);

    EXPECT_EQ(capture.lines(),
              QStringList{u"[PersistenceBench] save=async outcome=stale-or-failed wall_ms=9.0 main_blocked=false "
                          u"main_ms=1.5 rows=12 snapshot_ms=1.5 encode_ms=0.0 rows_reused=0 rows_encoded=0 "
                          u"compare_ms=0.0 write_ms=0.0 fsync_ms=0.0 bytes=0"_s});
    EXPECT_EQ(componentsLine(benchmark), u"[PersistenceBench] save_components snapshot_ms=1.5 encode_ms=0.0 "
                                         u"compare_ms=0.0 write_ms=0.0 fsync_ms=0.0 bytes_written=0 rows_reused=0 "
                                         u"rows_encoded=0"_s);
    EXPECT_EQ(benchmark.lastSave(), PersistenceBenchmark::SaveComponents{});
}

TEST(PersistenceBenchmark, saveConsumesTheReportedComponentsAndSnapshotTime) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    // Fills in for the two empty arguments of the first save below: 2.5 ms and 40 rows.
    benchmark.recordSnapshot(2.5, 40);
    benchmark.recordSaveComponents(components(u"written"_s));
    LogCapture capture;
    // The last argument is the number of cached rows; the log line has that field only when a
    // value is given. This save did not block the main thread, so main_ms is just the snapshot
    // time.
    benchmark.recordSave(u"async"_s, false, true, std::nullopt, std::nullopt, 20.0, 37);
    // Nothing reported since: the snapshot time is gone, its row count stays.
    benchmark.recordSave(u"sync"_s, true, true, std::nullopt, std::nullopt, 6.0, std::nullopt);

    EXPECT_EQ(capture.lines(),
              (QStringList{u"[PersistenceBench] save=async outcome=written wall_ms=20.0 main_blocked=false "
                           u"main_ms=2.5 rows=40 snapshot_ms=2.5 snapshot_cached=37 encode_ms=2.0 rows_reused=7 "
                           u"rows_encoded=3 compare_ms=0.5 write_ms=3.0 fsync_ms=4.0 bytes=1024"_s,
                           u"[PersistenceBench] save=sync outcome=unknown wall_ms=6.0 main_blocked=true main_ms=6.0 "
                           u"rows=40 snapshot_ms=0.0 encode_ms=0.0 rows_reused=0 rows_encoded=0 compare_ms=0.0 "
                           u"write_ms=0.0 fsync_ms=0.0 bytes=0"_s}));
    EXPECT_EQ(benchmark.saveCount(), 2);
}

TEST(PersistenceBenchmark, addsUpSaveTotalsAndMaxima) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    LogCapture capture;
    benchmark.recordSaveComponents(components(u"written"_s));
    // Main-thread time is the wall time for a blocking save and the snapshot time otherwise: 10 +
    // 30 + 20 = 60 in total, at most 30. The blocked figures take only the two sync saves: 10 + 20
    // = 30, on average 15. The wall average is 80 / 3 = 26.7.
    benchmark.recordSave(u"sync"_s, true, true, 1.0, 5, 10.0, std::nullopt);
    benchmark.recordSaveComponents(components(u"unchanged-disk"_s));
    benchmark.recordSave(u"async"_s, false, true, 30.0, 5, 50.0, std::nullopt);
    // Comes without components, so it adds only its snapshot time: 1 + 30 + 2 = 33, while encoding
    // stays at 2 + 2 = 4.
    benchmark.recordSave(u"sync"_s, true, true, 2.0, 5, 20.0, std::nullopt);

    EXPECT_EQ(savesLine(benchmark), u"[PersistenceBench] saves=3 sync=2 written=1 unchanged_skipped=1 failed=0 "
                                    u"avg_wall_ms=26.7 main_blocked_total_ms=30.0 main_blocked_avg_ms=15.0 "
                                    u"main_blocked_max_ms=20.0 main_thread_total_ms=60.0 main_thread_max_ms=30.0"_s);
    EXPECT_EQ(componentsLine(benchmark), u"[PersistenceBench] save_components snapshot_ms=33.0 encode_ms=4.0 "
                                         u"compare_ms=1.0 write_ms=6.0 fsync_ms=8.0 bytes_written=2048 "
                                         u"rows_reused=14 rows_encoded=6"_s);
}

TEST(PersistenceBenchmark, recordsALoadWithItsReadFiguresAndPhases) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    LogCapture capture;
    benchmark.beginLoad(u"startup-load"_s);
    // Several reads in one load add up: 4000 + 96 bytes, 10 + 2 rows, 3.0 + 0.5 ms reading and 5.0
    // + 1.0 ms decoding.
    benchmark.recordLoadRead(4000, 10, 1, 3.0, 5.0);
    benchmark.recordLoadRead(96, 2, 0, 0.5, 1.0);
    const double phaseStart = clock.nowSeconds();
    // Steps of an eighth are exact in binary, so the expected milliseconds carry no rounding.
    clock.advance(0.125);
    benchmark.recordLoadPhase(u"recoverInterruptedAudioImports"_s, phaseStart);
    // A phase lasts from the given start to the moment of this call. The clock has not moved here,
    // so it gets 0.0, and the phase is listed all the same.
    benchmark.recordLoadPhase(u"cleanupStaleImportResidue"_s, clock.nowSeconds());
    clock.advance(0.375);
    benchmark.finishLoad();

    // The log line and the summary use the same text; the summary only indents it by two spaces.
    const QString text = u"load=startup-load rows=12 bytes=4096 read_ms=3.5 decode_ms=6.0 quarantined_rows=1 "
                         u"total_ms=500.0 sweeps_ms=[recoverInterruptedAudioImports=125.0,"
                         u"cleanupStaleImportResidue=0.0]"_s;
    EXPECT_EQ(capture.lines(), QStringList{u"[PersistenceBench] "_s + text});
    EXPECT_FALSE(benchmark.pendingLoad().has_value());
    ASSERT_EQ(benchmark.loads().size(), 1);
    // Covers the whole time from begin to finish, 125 + 375 ms, not just the sum of the phases.
    EXPECT_EQ(benchmark.loads().first().totalMs, 500.0);

    const QStringList summary = benchmark.summaryLines();
    EXPECT_TRUE(summary.contains(u"[PersistenceBench] loads=1 load_total_ms=500.0 decode_total_ms=6.0 "
                                 u"rows_decoded_total=12 bytes_read_total=4096 quarantined_rows=1"_s));
    EXPECT_TRUE(summary.contains(u"[PersistenceBench]   "_s + text));
}

TEST(PersistenceBenchmark, keepsOnlyTheLastBegunLoad) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    LogCapture capture;
    benchmark.beginLoad(u"startup-load"_s);
    benchmark.recordLoadRead(100, 1, 0, 1.0, 1.0);
    clock.advance(1.0);
    // Replaces the load still open. Its row, its bytes and the second that went by are dropped, so
    // the reload starts from zero and lasts 250 ms.
    benchmark.beginLoad(u"reload"_s);
    clock.advance(0.25);
    benchmark.finishLoad();
    // Nothing pending any more: these leave no trace.
    benchmark.recordLoadRead(100, 1, 0, 1.0, 1.0);
    benchmark.recordLoadPhase(u"recoverUnindexedRecordings"_s, clock.nowSeconds());
    benchmark.finishLoad();

    EXPECT_EQ(capture.lines(), QStringList{u"[PersistenceBench] load=reload rows=0 bytes=0 read_ms=0.0 decode_ms=0.0 "
                                           u"quarantined_rows=0 total_ms=250.0 sweeps_ms=[]"_s});
    ASSERT_EQ(benchmark.loads().size(), 1);
    EXPECT_EQ(benchmark.loads().first().label, u"reload"_s);
    EXPECT_TRUE(benchmark.loads().first().sweeps.isEmpty());
}

TEST(PersistenceBenchmark, printsAFreshSummary) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, false);
    // An exact half rounds as printf rounds it: to even.
    clock.advance(12.25);
    // With no saves the averages print as 0.0 instead of dividing by zero. With no loads there are
    // no indented load lines either, which leaves six lines.
    const QStringList expected{
        u"[PersistenceBench] summary optimizations=off uptime_s=12.2"_s,
        u"[PersistenceBench] loads=0 load_total_ms=0.0 decode_total_ms=0.0 rows_decoded_total=0 bytes_read_total=0 "
        u"quarantined_rows=0"_s,
        u"[PersistenceBench] saves=0 sync=0 written=0 unchanged_skipped=0 failed=0 avg_wall_ms=0.0 "
        u"main_blocked_total_ms=0.0 main_blocked_avg_ms=0.0 main_blocked_max_ms=0.0 main_thread_total_ms=0.0 "
        u"main_thread_max_ms=0.0"_s,
        u"[PersistenceBench] save_components snapshot_ms=0.0 encode_ms=0.0 compare_ms=0.0 write_ms=0.0 fsync_ms=0.0 "
        u"bytes_written=0 rows_reused=0 rows_encoded=0"_s,
        u"[PersistenceBench] row_checks audio_url_evaluations=0 file_exists_calls=0 file_exists_cache_hits=0"_s,
        u"[PersistenceBench] meeting_mirrors folder_scans=0 journal_decodes=0 manifest_header_peeks=0 "
        u"manifest_full_loads=0"_s,
    };
    EXPECT_EQ(benchmark.summaryLines(), expected);

    LogCapture capture;
    // Logs the title line and then the same lines the summary returns, so both can be checked
    // against one list.
    benchmark.printSummary(u"startup complete"_s);
    EXPECT_EQ(capture.lines(), QStringList{u"[PersistenceBench] ---- startup complete ----"_s} + expected);
}

TEST(PersistenceBenchmark, summaryListsEveryLoadOldestFirst) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    LogCapture capture;
    // The clock moves half a second within each load, which gives 2 x 500 ms in total and an
    // uptime of 1.0.
    for (const QString& label : {u"startup-load"_s, u"reload"_s}) {
        benchmark.beginLoad(label);
        clock.advance(0.5);
        benchmark.finishLoad();
    }
    const QStringList summary = benchmark.summaryLines();
    // Six fixed lines plus one for each load. The load lines stand right after the load totals and
    // before the saves, so the positions below depend on the number of loads.
    ASSERT_EQ(summary.size(), 8);
    EXPECT_EQ(summary[0], u"[PersistenceBench] summary optimizations=on uptime_s=1.0"_s);
    EXPECT_TRUE(summary[1].startsWith(u"[PersistenceBench] loads=2 load_total_ms=1000.0 "_s));
    EXPECT_TRUE(summary[2].startsWith(u"[PersistenceBench]   load=startup-load "_s));
    EXPECT_TRUE(summary[3].startsWith(u"[PersistenceBench]   load=reload "_s));
    EXPECT_TRUE(summary[4].startsWith(u"[PersistenceBench] saves=0 "_s));
}

TEST(PersistenceBenchmark, countsFromSeveralThreadsWithoutLoss) {
    FakeClock clock;
    PersistenceBenchmark benchmark(clock, true);
    constexpr int kThreads = 4;
    constexpr int kRounds = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&benchmark] {
            for (int i = 0; i < kRounds; ++i) {
                // True for every fourth round: 250 cache hits in each thread, 1000 in all.
                benchmark.countFileExistsCheck(i % 4 == 0);
                benchmark.countAudioURLEvaluation();
                // Counts one folder scan and two journal decodes, hence 4000 and 8000 in the
                // summary.
                benchmark.countMeetingFolderScan(2);
                benchmark.countManifestHeaderPeek();
                benchmark.countManifestFullLoad();
                // Has no figure checked below; it runs here so that the snapshot values are also
                // written while the other threads count.
                benchmark.recordSnapshot(1.0, 1);
            }
        });
    }
    // All threads must be done before the summary is read, or the totals would not be final.
    for (std::thread& thread : threads)
        thread.join();

    const QStringList summary = benchmark.summaryLines();
    EXPECT_TRUE(summary.contains(u"[PersistenceBench] row_checks audio_url_evaluations=4000 file_exists_calls=4000 "
                                 u"file_exists_cache_hits=1000"_s));
    EXPECT_TRUE(summary.contains(u"[PersistenceBench] meeting_mirrors folder_scans=4000 journal_decodes=8000 "
                                 u"manifest_header_peeks=4000 manifest_full_loads=4000"_s));
}

TEST(PersistenceBenchmark, sharedIsTheInstanceSetAtStartUp) {
    // With no instance set, a built-in one is returned, the same on each call and with
    // optimizations on. An instance set earlier in the same process would make this check fail.
    PersistenceBenchmark& fallback = PersistenceBenchmark::shared();
    EXPECT_EQ(&PersistenceBenchmark::shared(), &fallback);
    EXPECT_TRUE(fallback.summaryLines().first().startsWith(u"[PersistenceBench] summary optimizations=on "_s));

    FakeClock clock;
    PersistenceBenchmark own(clock, false);
    // Only the pointer is stored, so the caller keeps ownership.
    PersistenceBenchmark::setShared(&own);
    EXPECT_EQ(&PersistenceBenchmark::shared(), &own);
    // Must come before the local benchmark goes out of scope; otherwise the shared pointer would
    // refer to a destroyed object, for later tests too. Null brings back the built-in instance.
    PersistenceBenchmark::setShared(nullptr);
    EXPECT_EQ(&PersistenceBenchmark::shared(), &fallback);
}
