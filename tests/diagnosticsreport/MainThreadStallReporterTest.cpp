/*
 * Drives the main-thread stall reporter by hand and checks what it logs, stores and summarises.
 * Each tick stands for one of the watchdog's and may post a ping to the GUI thread, which here is
 * the test's own thread. The ping is answered only when the test delivers posted events, so
 * holding them back is what makes a stall. Log lines and file saves come from the reporter's
 * queue, so tests wait for them before they read the store. Time comes from a fake clock and from
 * the tick arguments, so no stall is really waited out.
 */
#include "diagnosticsreport/MainThreadStallReporter.h"

#include "core/LinuxFileOps.h"
#include "diagnostics/StallWatchdogSettings.h"
#include "diagnosticsreport/MainThreadStackCapture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/ForwardingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the signal that samples the GUI thread: a scripted outcome
// per capture and a plain formatting of the addresses.
class ScriptedStackCapture final : public MainThreadStackCapture {
public:
    bool prepareCurrentThread() override { return prepares; }
    std::variant<std::vector<quintptr>, QString> capture() override {
        ++captures;
        return outcome;
    }
    QStringList formatFrames(std::span<const quintptr> addresses, int limit) const override {
        // The address 0x1a2b at index 0 becomes "#0 fake +0x1a2b". The rows end at the address
        // count or at the limit, whichever is smaller.
        QStringList texts;
        for (size_t i = 0; i < addresses.size() && int(i) < limit; ++i)
            texts.append(u"#%1 fake +0x%2"_s.arg(i).arg(addresses[i], 0, 16));
        return texts;
    }

    bool prepares = true;
    // A vector is the result of a capture that worked, even when it is empty; a string is the
    // status text of one that failed.
    std::variant<std::vector<quintptr>, QString> outcome = std::vector<quintptr>{0x1a2b, 0x3c4d};
    // Atomic, so the test can read the count whichever thread makes the capture.
    std::atomic<int> captures {0};
};

// What the reporter's queue has done so far, as its log lines and the stall
// file's replacements (one rename per save), awaited without running the
// GUI thread's event loop: the test decides when a ping is answered.
class StallQueueWatch final : public ForwardingFileOps {
public:
    StallQueueWatch() {
        m_token = LogSink::addObserver([this](const QString& line) {
            {
                // The lock ends before the notification, so a woken waiter does not at once block
                // on the same mutex.
                std::lock_guard lock(m_mutex);
                m_lines.append(line);
            }
            m_changed.notify_all();
        });
    }
    // The observer captures `this`, so it is removed here, before the mutex and the line list it
    // uses are destroyed.
    ~StallQueueWatch() override { LogSink::removeObserver(m_token); }

    int rename(const char* from, const char* to) override {
        // The count rises only after the forwarded rename has returned, so a test that waited for
        // a save finds the new file when it loads the store.
        const int result = ForwardingFileOps::rename(from, to);
        {
            std::lock_guard lock(m_mutex);
            ++m_renames;
        }
        m_changed.notify_all();
        return result;
    }

    bool waitForLine(const QString& line) {
        // Whole lines are compared, and lines received before the call count too, so a test cannot
        // miss one that came early.
        return waitFor([&] { return m_lines.contains(line); });
    }
    bool waitForSaves(int saves) {
        // The number is a total since the watch was created, not the saves still to come, which is
        // why one test waits for 1, then 2, then 3.
        return waitFor([&] { return m_renames >= saves; });
    }

private:
    // The predicate runs with the mutex held, so it can read the members without locking. It is
    // tested before the first wait and after each wake-up; if it is still false at the hang bound,
    // the result is false and the test fails instead of hanging.
    template <typename Pred>
    bool waitFor(Pred done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kHangBound, done);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_lines;
    int m_renames = 0;
    int m_token = 0;
};

// Wall time at monotonic zero, 2026-03-01T14:05:00Z. A stall that starts at monotonic 1 s is
// therefore stored as this value plus 1.
constexpr double kWallAtZero = 1'772'373'900.0;

// The declaration order matters: the store needs the queue watch and the folder, and the reporter
// comes last so that it is destroyed first, while the services it was given still exist.
class MainThreadStallReporterTest : public ::testing::Test {
protected:
    MainThreadStallReporterTest() : clock(kWallAtZero, 0.0) {}

    MainThreadStallReporter& reporter() {
        // Built on first use, so a test can still change what the reporter meets when it is
        // attached, such as `capture.prepares`.
        if (!m_reporter) {
            m_reporter = std::make_unique<MainThreadStallReporter>(MainThreadStallReporter::Services {
                store, capture, settings, clock, version, [this](std::chrono::seconds span) { blocks.append(span); }});
            m_reporter->setActivityProvider([this] {
                ++providerCalls;
                return activity;
            });
            m_reporter->attachMainThread();
        }
        return *m_reporter;
    }
    // The watchdog's tick at monotonic time `at`; wall and monotonic time
    // move together.
    void tickAt(double at, bool quitRequested = false, bool suspended = false) {
        // The clock moves by the difference, so the times within a test have to rise: after
        // tickAt(1), tickAt(6.5) advances it by 5.5 s.
        clock.advance(at - clock.monotonicSeconds());
        reporter().tick(quitRequested, suspended, at);
    }
    // The GUI thread runs what was posted to it: the pongs and any block.
    static void serveGuiThread() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
    // A tick whose ping the GUI thread answers at once.
    void answeredTickAt(double at) {
        tickAt(at);
        // Delivers queued calls for all receivers of this thread and no other kind of event.
        serveGuiThread();
    }
    bool waitForLine(const QString& line) { return queue.waitForLine(line); }
    QStringList stallLines() const { return log.linesContainingAny({u"[StallWatchdog]"_s}); }

    TempDir state;
    StallQueueWatch queue;
    MainThreadStallStore store {queue, MainThreadStallStore::pathInStateFolder(state.path())};
    ScriptedStackCapture capture;
    FakeSettingsStore settings;
    FakeClock clock;
    // The second field is left empty, which records and summaries show as the build "unknown".
    ProgramVersion version {u"1.4.0"_s, {}};
    quint32 activity = MainThreadStallActivity::appActive;
    int providerCalls = 0;
    QList<std::chrono::seconds> blocks;
    LogCapture log;

private:
    std::unique_ptr<MainThreadStallReporter> m_reporter;
};

TEST_F(MainThreadStallReporterTest, recordsAStallFromItsStartThroughItsCheckpointToItsRecovery) {
    answeredTickAt(0);
    // The ping at 1 s stays unanswered.
    for (double at = 1.0; at <= 6.0; at += 0.5)
        tickAt(at);
    // At 6.0 the open ping is exactly 5 s old, which is not yet a stall; at 6.5 it is 5.5 s old
    // and is reported. The stall's start is the time of that ping, 1 s, and not the moment of
    // detection.
    EXPECT_TRUE(stallLines().isEmpty());
    tickAt(6.5);
    ASSERT_TRUE(waitForLine(
        u"[StallWatchdog] Main thread unresponsive for 5.5s; stack=captured frames=2 activity=app_active"_s));
    ASSERT_TRUE(queue.waitForSaves(1));
    ASSERT_EQ(store.load().size(), 1);
    const MainThreadStallRecord record = store.load().first();
    EXPECT_FALSE(record.id.isNull());
    EXPECT_EQ(record.launchID, MainThreadStallReporter::launchID());
    EXPECT_DOUBLE_EQ(record.startedAt, kWallAtZero + 1.0);
    EXPECT_DOUBLE_EQ(record.durationSeconds, 5.5);
    EXPECT_FALSE(record.recovered);
    EXPECT_EQ(record.appVersion, u"1.4.0"_s);
    EXPECT_EQ(record.appBuild, u"unknown"_s);
    EXPECT_EQ(record.activity, QStringList{u"app_active"_s});
    EXPECT_EQ(record.stackStatus, u"captured"_s);
    EXPECT_EQ(record.frames, (QStringList{u"#0 fake +0x1a2b"_s, u"#1 fake +0x3c4d"_s}));
    EXPECT_EQ(capture.captures, 1);

    for (double at = 7.0; at <= 11.0; at += 0.5)
        tickAt(at);
    // Counted from 1 s, the tick at 11.0 is the first to reach 10 s. This checkpoint saves the
    // longer duration, still as not recovered.
    ASSERT_TRUE(waitForLine(u"[StallWatchdog] Main thread still unresponsive after 10s"_s));
    ASSERT_TRUE(queue.waitForSaves(2));
    EXPECT_DOUBLE_EQ(store.load().first().durationSeconds, 10.0);
    EXPECT_FALSE(store.load().first().recovered);

    // The GUI thread answers at 12.25 s; the next tick sees it.
    clock.advance(12.25 - clock.monotonicSeconds());
    // The answer is timed by the clock and not by the tick that notices it: 12.25 - 1 gives 11.25
    // s, where the tick at 12.5 would give 11.5. The log prints one decimal and shows 11.2.
    serveGuiThread();
    tickAt(12.5);
    ASSERT_TRUE(waitForLine(u"[StallWatchdog] Main thread recovered after 11.2s"_s));
    ASSERT_TRUE(queue.waitForSaves(3));
    // Three saves but one record: the checkpoint and the recovery update the entry instead of
    // adding another, and the stack is sampled once for the whole stall.
    ASSERT_EQ(store.load().size(), 1);
    EXPECT_TRUE(store.load().first().recovered);
    EXPECT_DOUBLE_EQ(store.load().first().durationSeconds, 11.25);
    EXPECT_EQ(stallLines().size(), 3);
    EXPECT_EQ(capture.captures, 1);
}

TEST_F(MainThreadStallReporterTest, writesTheCapturesOutcomeAsTheStackStatus) {
    struct Case {
        std::variant<std::vector<quintptr>, QString> outcome;
        QString line;
        QString status;
    };
    // A capture without addresses gets the status "empty", while a failure's text becomes the
    // status unchanged.
    const Case cases[] = {
        {std::vector<quintptr>{},
         u"[StallWatchdog] Main thread unresponsive for 5.5s; stack=empty frames=0 activity=app_active"_s, u"empty"_s},
        {u"thread_signal_timeout"_s,
         u"[StallWatchdog] Main thread unresponsive for 5.5s; stack=thread_signal_timeout frames=0 activity=app_active"_s,
         u"thread_signal_timeout"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // Each case has its own folder, queue watch and store, so the awaited save and the single
        // record belong to this case.
        TempDir folder;
        StallQueueWatch caseQueue;
        MainThreadStallStore caseStore(caseQueue, MainThreadStallStore::pathInStateFolder(folder.path()));
        ScriptedStackCapture caseCapture;
        caseCapture.outcome = c.outcome;
        FakeClock caseClock(kWallAtZero, 0.0);
        MainThreadStallReporter caseReporter({caseStore, caseCapture, settings, caseClock, version, {}});
        caseReporter.setActivityProvider([] { return quint32(MainThreadStallActivity::appActive); });
        caseReporter.attachMainThread();
        caseReporter.tick(false, false, 0);
        serveGuiThread();
        // `caseClock` is never advanced here; the length of the stall comes from the tick times
        // alone, 6.5 - 1 = 5.5.
        caseReporter.tick(false, false, 1);
        caseReporter.tick(false, false, 6.5);
        ASSERT_TRUE(caseQueue.waitForLine(c.line));
        ASSERT_TRUE(caseQueue.waitForSaves(1));
        ASSERT_EQ(caseStore.load().size(), 1);
        EXPECT_EQ(caseStore.load().first().stackStatus, c.status);
        EXPECT_TRUE(caseStore.load().first().frames.isEmpty());
    }
}

TEST_F(MainThreadStallReporterTest, aStallSeenDuringAQuitRecordsTheWatchdogsFlags) {
    activity = MainThreadStallActivity::appActive | MainThreadStallActivity::recording;
    // The activity bits are taken when a ping is answered, here at 0 s, whereas the two watchdog
    // flags come with the tick that finds the stall. The record lists them together, flags last.
    answeredTickAt(0);
    tickAt(1);
    tickAt(6.5, true, true);
    ASSERT_TRUE(waitForLine(u"[StallWatchdog] Main thread unresponsive for 5.5s; stack=captured frames=2 "
                            u"activity=app_active,recording,quit_requested,watchdog_suspended"_s));
    ASSERT_TRUE(queue.waitForSaves(1));
    ASSERT_EQ(store.load().size(), 1);
    EXPECT_EQ(store.load().first().activity,
              (QStringList{u"app_active"_s, u"recording"_s, u"quit_requested"_s, u"watchdog_suspended"_s}));
}

TEST_F(MainThreadStallReporterTest, aStallBeforeAnyPongHasNoActivity) {
    // The very first ping is left open. The provider runs only on an answer, so it was never asked
    // and the line ends right after "activity=".
    tickAt(0);
    tickAt(5.5);
    ASSERT_TRUE(
        waitForLine(u"[StallWatchdog] Main thread unresponsive for 5.5s; stack=captured frames=2 activity="_s));
    EXPECT_EQ(providerCalls, 0);
}

TEST_F(MainThreadStallReporterTest, withoutAThreadToSampleItMonitorsNothing) {
    // This has to come before the first reporter() call, because that call attaches the thread.
    capture.prepares = false;
    EXPECT_EQ(reporter().monitorState(), u"no_main_thread_port"_s);
    // A ping would be answered at once in this loop, so a provider count of zero shows that none
    // went out in 20 s.
    for (double at = 0; at <= 20; at += 0.5) {
        tickAt(at);
        serveGuiThread();
    }
    EXPECT_EQ(providerCalls, 0);
    EXPECT_EQ(capture.captures, 0);
    EXPECT_TRUE(stallLines().isEmpty());
}

TEST_F(MainThreadStallReporterTest, showsItsMonitorStateAndTheStoredStallsInTheSummary) {
    ScriptedStackCapture other;
    // This reporter is never attached, so it stays at "not_started" until a state is set from
    // outside, and the summary repeats that text as given.
    MainThreadStallReporter unstarted({store, other, settings, clock, version, {}});
    EXPECT_EQ(unstarted.monitorState(), u"not_started"_s);
    unstarted.setMonitorState(u"watchdog_thread_failed(11)"_s);
    EXPECT_EQ(unstarted.summaryLines(),
              (QStringList{u"Main-thread stalls (> 5s; newest last, 0 of max 5; monitor=watchdog_thread_failed(11); "
                           u"stacks are image+offset or system symbols only — no audio, transcript text, filenames, "
                           u"or paths):"_s,
                           u"none recorded"_s}));

    EXPECT_EQ(reporter().monitorState(), u"active"_s);
    answeredTickAt(0);
    tickAt(1);
    tickAt(6.5);
    ASSERT_TRUE(queue.waitForSaves(1));
    const QStringList lines = reporter().summaryLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(u"1 of max 5; monitor=active;"_s));
    // The stall is still open, so its duration is only a lower bound: the "=" after the field name
    // is followed by ">=5.5". The time shown is the start, one second after the wall time at zero.
    EXPECT_EQ(lines[1], u"stall at=2026-03-01T14:05:01Z duration_s=>=5.5 outcome=ongoing_or_unrecovered "
                        u"app=1.4.0(unknown) activity=app_active stack=captured frames=2"_s);
}

// The request is read on every fifth pong only, runs once, and is capped.
TEST_F(MainThreadStallReporterTest, aDebugRequestBlocksTheGuiThreadOnceAtTheFifthPong) {
    struct Case {
        std::optional<qint64> requested;
        std::optional<std::chrono::seconds> block;
    };
    // A request for 500 s is cut to 60 s; a value of 0 and a missing setting both lead to no
    // block.
    const Case cases[] = {
        {3, std::chrono::seconds(3)},
        {500, std::chrono::seconds(60)},
        {0, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    const QString key = StallWatchdogSettings::debugSimulateMainThreadStallSeconds.name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.value_or(-1));
        // A fresh store drops the previous case's key and sync count.
        settings = FakeSettingsStore();
        if (c.requested)
            settings.seed(key, *c.requested);
        blocks.clear();
        log.clear();
        ScriptedStackCapture caseCapture;
        FakeClock caseClock(kWallAtZero, 0.0);
        MainThreadStallReporter caseReporter(
            {store, caseCapture, settings, caseClock, version, [this](std::chrono::seconds span) { blocks.append(span); }});
        caseReporter.attachMainThread();
        // Each tick is answered at once, so the tick time is also the number of the pong. After
        // four of them the key must be untouched, since the setting has not been read yet.
        for (int pong = 1; pong <= 4; ++pong) {
            caseReporter.tick(false, false, pong);
            serveGuiThread();
        }
        EXPECT_EQ(settings.contains(key), c.requested.has_value());
        caseReporter.tick(false, false, 5);
        serveGuiThread();
        // The second call also runs a block that the pong's own handler may have posted.
        serveGuiThread();
        // Below 1 is no request and stays as it is.
        EXPECT_EQ(settings.contains(key), c.requested.has_value() && !c.block);
        if (c.block) {
            EXPECT_EQ(blocks, QList<std::chrono::seconds>{*c.block});
            EXPECT_EQ(stallLines(), QStringList{u"[StallWatchdog] Debug: blocking the main thread for %1s "
                                                u"(debugSimulateMainThreadStallSeconds)"_s.arg(c.block->count())});
            // Besides removing the key, the reporter has to sync the store, so the removal does
            // not stay in memory alone.
            EXPECT_GE(settings.syncCount(), 1);
        } else {
            EXPECT_TRUE(blocks.isEmpty());
            EXPECT_TRUE(stallLines().isEmpty());
        }
        // Once only: the next fifth pong finds nothing.
        for (int pong = 6; pong <= 10; ++pong) {
            caseReporter.tick(false, false, pong);
            serveGuiThread();
        }
        serveGuiThread();
        // The tenth pong reads the setting again. The first block removed the key, so the list
        // still has its one entry.
        EXPECT_EQ(blocks.size(), c.block ? 1 : 0);
    }
}

} // namespace
