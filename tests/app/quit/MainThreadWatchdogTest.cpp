/*
 * Runs the main-thread watchdog by hand: a test moves `now`, changes the watchdog's state, calls
 * runCycle() itself and reads from the result whether a forced exit was asked for. The hooks stand
 * in for thread, clock and exit, so a cycle happens when a test asks for it and an exit is merely
 * counted. The SIGTERM flag is shared by the whole process and is reset after each test. The last
 * tests turn to the drafts of open edits: these are handed over before start(), and
 * writeOpenEditDrafts() is called directly instead of through a forced exit.
 */
#include "app/watchdog/MainThreadWatchdog.h"

#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/diagnostics/FakeStallReporter.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/signals/TerminationSignals.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The watchdog with its thread, clock and exit under the test's control: no
// thread runs, the test runs each cycle itself.
class MainThreadWatchdogTest : public ::testing::Test {
protected:
    // The flag outlives the fixture; left at 1, it would let the next test's watchdog see a
    // SIGTERM that nobody sent.
    void TearDown() override { TerminationSignals::sigtermReceived().store(0); }

    // The lambdas read the fixture's fields at the time of the call, so a test may change `now` or
    // threadCreationResult after the watchdog is built.
    MainThreadWatchdog::Hooks hooks() {
        return {
            .createDetachedThread =
                [this](MainThreadWatchdog::ThreadEntry, void*) {
                    // The thread entry is dropped, not run; no cycle competes with the ones the
                    // test runs.
                    ++threadsCreated;
                    // 0 means the thread was created; another value is the error number that the
                    // watchdog reports.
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
    // Built from settings and clock, so it must stay declared after them: members are initialised
    // in declaration order.
    DeviceMemoryUtil deviceMemory{settings, clock, {}};
};

TEST_F(MainThreadWatchdogTest, startsOnlyOnce) {
    MainThreadWatchdog watchdog(hooks());
    EXPECT_FALSE(watchdog.isRunning());
    watchdog.start(deviceMemory, reporter, [] { return 5u; });
    // The second provider returns another number, so that the 5 read below proves the first
    // start() was the one that counted.
    watchdog.start(deviceMemory, reporter, [] { return 7u; });

    EXPECT_TRUE(watchdog.isRunning());
    EXPECT_EQ(threadsCreated, 1);
    EXPECT_EQ(reporter.attachCalls, 1);
    ASSERT_EQ(reporter.activityProviderSets, 1);
    EXPECT_EQ(reporter.activityProvider(), 5u);
    EXPECT_TRUE(reporter.monitorStates.isEmpty());
}

TEST_F(MainThreadWatchdogTest, reportsThreadCreationFailure) {
    // Has to be set before start(), which asks for the thread at once.
    threadCreationResult = EAGAIN;
    LogCapture log;
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);

    const QString code = QString::number(EAGAIN);
    EXPECT_TRUE(log.contains(u"[Watchdog] ❌ Failed to create POSIX thread: "_s + code));
    EXPECT_EQ(reporter.monitorStates, QStringList{u"watchdog_thread_failed("_s + code + u")"_s});
    // The reporter is attached even though there is no thread, which is how the failure state can
    // reach it.
    EXPECT_EQ(reporter.attachCalls, 1);
}

TEST_F(MainThreadWatchdogTest, sigtermForcesExitOnceHeartbeatIsOlderThanThreeSeconds) {
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    TerminationSignals::sigtermReceived().store(1);

    // The heartbeat dates from 100.0. At 103.0 it is exactly 3.0 seconds old, which is still
    // allowed; at 103.01 it is past the limit.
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

    // The new heartbeat at 102.5 is exactly 3.0 seconds old at 105.5. Counted from 100.0 it would
    // be 5.5 seconds old and the cycle would exit.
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
    // Resuming at 160.0 restarts the three seconds: 163.0 is on the limit, 163.5 is beyond it.
    // Without the renewal the heartbeat would be 63 seconds old at 163.0 and the first cycle after
    // the pause would end the program.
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
    // No SIGTERM is set in this test: the quit mark alone is enough to bring on the forced exit.
    watchdog.markQuitRequested();
    watchdog.beginTerminationGrace();

    EXPECT_FALSE(watchdog.runCycle());
    now = 109.0;
    EXPECT_FALSE(watchdog.runCycle());
    // The last second runs from the first cycle that finds the grace over, at 109.5, not from this
    // call at 109.0. So 110.5 is exactly 1.0 second later and still passes, while 110.51 exits.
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

    // The two flags turn true after suspend() and markQuitRequested(); the number is the time of
    // the cycle.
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

    // The tick at 101.5 shows that detaching the other reporter changed nothing, and the missing
    // one at 102.0 shows that detaching the right one did.
    const QList<FakeStallReporter::Tick> expected{{false, false, 101.0}, {false, false, 101.5}};
    EXPECT_EQ(reporter.ticks(), expected);
    EXPECT_TRUE(other.ticks().isEmpty());
}

// What a forced exit does for the open edits: their drafts go into the
// file, from the watchdog's own thread, unless the quit's save stored them.
TEST_F(MainThreadWatchdogTest, theForcedExitWritesTheOpenEditsDraftsUntilTheQuitsSaveStoredThem) {
    TempDir folder;
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(folder.path()));
    InFlightEditFlusher edits;
    MainThreadWatchdog watchdog(hooks());
    // Has to come before start(); a later call is turned down.
    watchdog.keepOpenEditDraftsAtForcedExit(edits, file);
    watchdog.start(deviceMemory, reporter);

    // With no edit open there is no log line and no empty file is left behind.
    EXPECT_EQ(watchdog.writeOpenEditDrafts(), QByteArray());
    EXPECT_EQ(file.read().outcome, OpenEditDraftFile::Read::Outcome::missing);

    const QList<OpenEditDraft> drafts{
        {QUuid::createUuid(), OpenEditKind::videoSubtitleEdit, u"Zwei, wie der Entwurf\nsagt"_s},
        {QUuid::createUuid(), OpenEditKind::speakerSegmentEdit, u"Indeed it is."_s}};
    edits.keepDraft(u"videoSubtitleEdit:talk"_s, drafts.at(0));
    edits.keepDraft(u"speakerSegmentEdit"_s, drafts.at(1));
    QByteArray line;
    // join() makes sure `line` is fully written before this thread reads it.
    std::thread([&] { line = watchdog.writeOpenEditDrafts(); }).join();
    EXPECT_EQ(line, "[Watchdog] open edit drafts written count=2\n");
    EXPECT_EQ(file.read().drafts, drafts);

    // Removed so that a file found at the end could come only from the second write.
    ASSERT_EQ(file.remove(), 0);
    // The drafts are still kept in `edits`; this mark alone stops the write, since the saved
    // library already holds the words.
    watchdog.markTerminationSaved();
    EXPECT_EQ(watchdog.writeOpenEditDrafts(), QByteArray());
    EXPECT_FALSE(QFile::exists(file.path()));
}

TEST_F(MainThreadWatchdogTest, aForcedExitThatCannotWriteTheDraftsSaysSoWithoutTheirWords) {
    TempDir folder;
    FaultInjectingFileOps files;
    InFlightEditFlusher edits;
    MainThreadWatchdog watchdog(hooks());
    watchdog.keepOpenEditDraftsAtForcedExit(
        edits, OpenEditDraftFile(files, OpenEditDraftFile::pathInStateFolder(folder.path())));
    edits.keepDraft(u"paragraphEdit"_s, {QUuid::createUuid(), OpenEditKind::paragraphEdit, u"secret words"_s});
    // A failed fsync counts as not written, even though the write before it went through.
    files.failNext(FileOps::Op::fsync, EIO);

    EXPECT_EQ(watchdog.writeOpenEditDrafts(),
              "[Watchdog] ❌ open edit drafts not written count=1 errno=" + QByteArray::number(EIO) + "\n");
}

// The thread reads what was given before it started, and nothing after.
TEST_F(MainThreadWatchdogTest, takesTheOpenEditsOnlyBeforeItStarts) {
    TempDir folder;
    InFlightEditFlusher edits;
    // A draft is present, so the empty result below comes from the late hand-over and not from a
    // lack of edits.
    edits.keepDraft(u"paragraphEdit"_s, {QUuid::createUuid(), OpenEditKind::paragraphEdit, u"words"_s});
    MainThreadWatchdog watchdog(hooks());
    watchdog.start(deviceMemory, reporter);
    LogCapture log;
    watchdog.keepOpenEditDraftsAtForcedExit(
        edits, OpenEditDraftFile(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(folder.path())));

    EXPECT_EQ(watchdog.writeOpenEditDrafts(), QByteArray());
    EXPECT_TRUE(log.contains(u"[Watchdog] open edit drafts not kept at a forced exit: the watchdog runs already"_s));
}

} // namespace
