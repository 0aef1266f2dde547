/*
 * Runs a MeetingCaptureService on fake capture sides, a fake clock and a scripted restarter, and
 * checks what its stop hands back, logs and leaves behind. A test starts a capture, sets how the
 * fakes will answer, begins the stop as a running task and moves the clock by hand, so waits of
 * many seconds pass without real time. Armed holds suspend the stop at a chosen step, which makes
 * the order restarter, microphone, writer grace, system visible. The later tests look at the track
 * receipts, both those of the stop result and the checkpoints sent during capture, and at how a
 * receipt's writer state is stored.
 */
#include "meeting/capture/MeetingCaptureService.h"

#include "fakes/meeting/GrantedCaptureSurroundings.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FakeHold.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/FakeMicrophoneCapture.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Named, not anonymous: the tests build in unity batches beside the
// manager's other tests and their helpers.
namespace capture_stop_test {

using State = MeetingTrackWriterState;
using Outcome = MicrophoneStopOutcome;

// A restarter whose stop can be held, as a running episode would hold it
// up to its bound, and whose receipt the test sets.
class HoldingStreamRestart final : public MeetingSystemStreamRestart {
public:
    // Left unarmed, it lets the stop pass straight through. A test that arms it must also release
    // it, because this fake does not act on the bound it is given.
    FakeHold stopHold;
    // The bounds the service passed in, in call order, so a test can check both the value and that
    // the restarter was told once.
    std::vector<double> stopWaits;
    // Left empty, the system receipt carries no interruption entry at all rather than one filled
    // with zeros.
    std::optional<MeetingSystemStreamInterruptionReceipt> record;

    void reset() override {}
    bool handleStreamStop(std::exception_ptr) override { return false; }
    void noteSilencePadded(double) override {}
    void timelineRejected(const QString&) override {}
    bool isRestarting() const override { return false; }
    // Notes the bound before suspending, so a test can read it while the stop is still held here.
    QCoro::Task<> meetingStopped(double waitSeconds) override {
        stopWaits.push_back(waitSeconds);
        co_await stopHold.wait();
    }
    std::optional<MeetingSystemStreamInterruptionReceipt> receipt() const override { return record; }
};

// Shared set-up for the stop tests. The defaults grant access and let both sides start, so a test
// changes just the fake whose behaviour it is about.
class MeetingCaptureStopTest : public ::testing::Test {
protected:
    // Touches no file and gives the same paths on each call, so tests also call it with true to
    // name the expected microphone path when the meeting itself ran without one.
    MeetingTrackDestinations destinations(bool withMicrophone) const {
        return {folder.file(u"session/system.m4a"_s),
                withMicrophone ? std::optional<QString>(folder.file(u"session/mic.wav"_s)) : std::nullopt};
    }

    // The flag goes into both the request and the destinations, because a start that wants a
    // microphone but has no path for it is refused.
    void start(bool includeMicrophone = true) {
        runTask(manager.startCapture(u"us.zoom.xos"_s, includeMicrophone, MeetingAudioHostKind::app,
                                     destinations(includeMicrophone)));
        // A failed ASSERT in a helper returns from the helper alone. The calling test then carries
        // on and its later checks may fail as a consequence.
        ASSERT_TRUE(manager.isCapturing());
    }

    // A microphone-only meeting: the system side fails to start.
    void startMicrophoneOnly() {
        // Has to be set before the start. The microphone is requested as well, since without that
        // fallback the failed system side would end the start with an error.
        system.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::noDisplayAvailable));
        start(true);
        ASSERT_TRUE(manager.systemAudioUnavailable());
    }

    // Makes the parent folder first, so it works whether or not a capture has created it. The
    // content is irrelevant; the tests care about the length, which the summary line reports.
    static void writeBytes(const QString& path, qint64 count) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(count, 'x'));
    }

    // Takes the first summary in the log. Without one it returns a null string, on which the
    // callers' contains and endsWith checks fail instead of crashing.
    QString summaryLine() const {
        for (const QString& line : log.lines())
            if (line.startsWith(u"[MeetingCapture] Summary "_s))
                return line;
        return {};
    }

    TempDir folder;
    FakeClock clock;
    FakeSystemAudioCapture system;
    FakeMicrophoneCapture microphone;
    OneMeetingAppContent content;
    GrantedScreenCaptureAccess screenAccess;
    ScreenRecordingPermissionCache cache;
    HoldingStreamRestart restart;
    FaultInjectingFileOps files;
    LogCapture log;
    // Declared last because it is built from the members above: they are initialised before it and
    // destroyed after it. Moving it up would hand it objects that do not exist yet.
    MeetingCaptureService manager{{system, microphone, content, screenAccess, cache, restart, files, clock, clock}};
};

// Waits end through posted resumptions: run those that are due before
// saying a stop is still waiting.
bool stillWaiting(const RunningTask<MeetingCaptureStopResult>& stopping) {
    QCoreApplication::sendPostedEvents();
    return !stopping.done();
}

// How the microphone's writer close behaves once the capture's stop answered.
enum class Close { none, closedAlready, closesInGrace, neverCloses };

// One row of the stop table. The defaults describe a clean stop of both tracks, so a row names
// just what differs, first the behaviour of the fakes and then the expected result.
struct StopCase {
    const char* name;
    bool microphoneOnly = false;
    bool includeMicrophone = true;
    Outcome outcome = Outcome::stopped;
    Close close = Close::none;
    // Zero makes the microphone track unreadable although its file has bytes on disk and its
    // writer state is finished: the count of written buffers decides, not the file size.
    qint64 written = 1;
    bool systemFinalizes = true;
    // Expected.
    bool microphoneReadable = true;
    // Whether the result carries the writer's completion handle. That is expected when the writer
    // is still open once the grace has run out.
    bool pending = false;
    State systemState = State::finished;
    State microphoneState = State::finished;
    // The value the grace log line should end in, "true" if the writer closed in time and "false"
    // if not. Empty means that no such line may be logged.
    std::optional<QString> graceLine;
};

class MeetingCaptureStopCases : public MeetingCaptureStopTest, public ::testing::WithParamInterface<StopCase> {};

// Plays one row from start to result and then checks paths, receipts, log and completion callback
// against each other.
TEST_P(MeetingCaptureStopCases, handsBackTheReadableTracksAndTheirWriterStates) {
    const StopCase& c = GetParam();
    if (c.microphoneOnly)
        startMicrophoneOnly();
    else
        start(c.includeMicrophone);
    // Written after the start because a start refuses to overwrite existing tracks. The two sizes
    // differ so that the summary check can tell which file was measured: 1234 is the system track,
    // 567 the microphone track.
    writeBytes(destinations(true).systemAudioURL, 1234);
    writeBytes(*destinations(true).microphoneAudioURL, 567);
    microphone.stopOutcome = c.outcome;
    microphone.writtenBuffers = c.written;
    system.stopAnswer = c.systemFinalizes;
    if (c.close != Close::none) {
        // With Close::none the handle stays null, which is how the row
        // "writerPendingWithoutAHandle" reports a pending writer that nobody can wait for.
        microphone.writerCloseAtStop = std::make_shared<MeetingMicrophoneWriterCompletion>();
        if (c.close == Close::closedAlready)
            microphone.writerCloseAtStop->markClosed();
    }
    std::vector<std::pair<QString, double>> completions;
    manager.onCaptureComplete = [&](const QString& path, double seconds) { completions.emplace_back(path, seconds); };
    // This sets the expected duration. Rows that go on to advance the clock by 4 or 10 seconds
    // during the stop still expect 2.5, because time spent stopping is not part of the recording.
    clock.advance(2.5);

    RunningTask<MeetingCaptureStopResult> stopping(manager.stopCapture());
    if (c.close == Close::closesInGrace) {
        // Well inside the 10 second grace. The stop has to be waiting still, and then has to end
        // because of markClosed and not because of the clock.
        clock.advance(4.0);
        EXPECT_TRUE(stillWaiting(stopping));
        microphone.writerCloseAtStop->markClosed();
    } else if (c.close == Close::neverCloses) {
        // Stops just short of the grace: at 9.9 s the stop must wait, and the last 0.1 s brings it
        // to 10 s and ends it without the writer having closed.
        clock.advance(9.9);
        EXPECT_TRUE(stillWaiting(stopping));
        clock.advance(0.1);
    }
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    const MeetingCaptureStopResult result = stopping.result();

    const MeetingTrackDestinations paths = destinations(true);
    // In a microphone-only meeting the microphone file takes the place of the primary track, so
    // systemURL is filled in both kinds of meeting.
    EXPECT_EQ(result.systemURL, c.microphoneOnly ? *paths.microphoneAudioURL : paths.systemAudioURL);
    // Empty in the microphone-only rows as well: there the file is already handed back as
    // systemURL and is not named a second time.
    EXPECT_EQ(result.micURL, c.microphoneReadable ? paths.microphoneAudioURL : std::nullopt);
    EXPECT_EQ(result.systemRecoveryURL, c.microphoneOnly ? std::nullopt
                                                         : std::optional<QString>(paths.systemAudioURL + u".recovery"_s));
    // The microphone-only rows keep the default and expect true, so a system side that did not
    // start is not reported as an unfinished track.
    EXPECT_EQ(result.systemTrackFinalized, c.systemFinalizes);
    EXPECT_EQ(result.pendingMicrophoneWriterClose != nullptr, c.pending);
    if (c.pending) {
        // It must be the same object the fake gave out, since its holder learns of the late close
        // through it.
        EXPECT_EQ(result.pendingMicrophoneWriterClose, microphone.writerCloseAtStop);
    }
    EXPECT_DOUBLE_EQ(result.duration, 2.5);

    EXPECT_EQ(result.trackReceipts.system.captureWriterState, c.systemState);
    // Coverage is still pending after a stop, even for a cleanly finished track. Only a system
    // side that did not run is settled here, as unavailable.
    EXPECT_EQ(result.trackReceipts.system.coverage,
              c.microphoneOnly ? MeetingTrackCoverage::unavailable : MeetingTrackCoverage::pending);
    ASSERT_EQ(result.trackReceipts.microphone.has_value(), c.includeMicrophone);
    if (c.includeMicrophone) {
        EXPECT_EQ(result.trackReceipts.microphone->captureWriterState, c.microphoneState);
        EXPECT_EQ(result.trackReceipts.microphone->coverage, MeetingTrackCoverage::pending);
    }
    EXPECT_EQ(microphone.stops, c.includeMicrophone ? 1 : 0);
    // A microphone-only meeting's system side was stopped by its failed start, not again.
    EXPECT_EQ(system.stops, 1);

    // Counting catches a doubled line as well as a missing one; the check below then compares the
    // full text.
    EXPECT_EQ(log.countStartingWith(u"[MeetingCapture] ⚠️ Mic WAV writer was pending at stop; closed within grace="_s),
              c.graceLine ? 1 : 0);
    if (c.graceLine) {
        EXPECT_TRUE(log.contains(u"[MeetingCapture] ⚠️ Mic WAV writer was pending at stop; closed within grace="_s +
                                 *c.graceLine + u" — track recorded as interrupted"_s));
    }
    // Expected just where the pending file is the primary one. With a system track present, an
    // open microphone writer merely leaves micURL empty.
    EXPECT_EQ(log.contains(u"[MeetingCapture] ⚠️ Mic-only recording's writer did not close in time — handing it back "
                           u"as pending (not readable yet)"_s),
              c.microphoneOnly && c.pending);
    EXPECT_TRUE(log.contains(c.microphoneOnly ? u"[MeetingCapture] ✅ Complete. Duration: 2.5s (mic-only)"_s
                                              : u"[MeetingCapture] ✅ Complete. Duration: 2.5s"_s));
    const QString summary = summaryLine();
    // The spaces around the field keep the match exact: " systemBytes=567 " would not match 5670.
    // The microphone size ends the line, so it is matched with endsWith.
    EXPECT_TRUE(summary.contains(c.microphoneOnly ? u" systemBytes=567 "_s : u" systemBytes=1234 "_s)) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(c.microphoneReadable ? u" micBytes=567"_s : u" micBytes=0"_s)) << summary.toStdString();
    // One completion per stop, also for rows that ended with a pending or interrupted track, and
    // it names the same primary path as the result.
    ASSERT_EQ(completions.size(), 1U);
    EXPECT_EQ(completions[0].first, result.systemURL);
}

// The row names become test names, so they must be unique and made of letters and digits. The rows
// separate two things that are easily confused: a track can be interrupted and still readable, as
// after an engine teardown that timed out, while a writer that is still open after its grace makes
// the track both interrupted and unreadable.
INSTANTIATE_TEST_SUITE_P(
    Stops, MeetingCaptureStopCases,
    ::testing::Values(
        StopCase{.name = "bothCleanly", .graceLine = {}},
        StopCase{.name = "microphoneOnlyCleanly", .microphoneOnly = true, .microphoneReadable = false,
                 .systemState = State::notStarted, .graceLine = {}},
        StopCase{.name = "microphoneOnlyWriterStillOpen", .microphoneOnly = true, .outcome = Outcome::writerPending,
                 .close = Close::neverCloses, .microphoneReadable = false, .pending = true,
                 .systemState = State::notStarted, .microphoneState = State::interrupted, .graceLine = u"false"_s},
        StopCase{.name = "writerClosesWithinGrace", .outcome = Outcome::writerPending, .close = Close::closesInGrace,
                 .microphoneState = State::interrupted, .graceLine = u"true"_s},
        StopCase{.name = "writerHadClosedByTheGrace", .outcome = Outcome::writerPending, .close = Close::closedAlready,
                 .microphoneState = State::interrupted, .graceLine = u"true"_s},
        StopCase{.name = "writerNotClosedInTime", .outcome = Outcome::writerPending, .close = Close::neverCloses,
                 .microphoneReadable = false, .pending = true, .microphoneState = State::interrupted,
                 .graceLine = u"false"_s},
        StopCase{.name = "writerPendingWithoutAHandle", .outcome = Outcome::writerPending,
                 .microphoneState = State::interrupted, .graceLine = {}},
        StopCase{.name = "engineTeardownTimedOut", .outcome = Outcome::engineTeardownTimedOut,
                 .microphoneState = State::interrupted, .graceLine = {}},
        StopCase{.name = "microphoneWroteNothing", .written = 0, .microphoneReadable = false, .graceLine = {}},
        StopCase{.name = "systemTeardownTimedOut", .systemFinalizes = false, .systemState = State::interrupted, .graceLine = {}},
        StopCase{.name = "withoutMicrophone", .includeMicrophone = false, .microphoneReadable = false, .graceLine = {}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Every wait of the stop held to its bound in turn: the restart episode 5 s,
// the microphone's own teardown and writer waits 10 + 3 s, the writer grace
// 10 s and the system teardown 10 s. The stop still ends, at 38 s, in a
// result with the interrupted states.
TEST_F(MeetingCaptureStopTest, aStopWhoseEveryWaitRunsToItsBoundStillEndsWithInterruptedTracks) {
    start(true);
    restart.stopHold.arm();
    microphone.stopHold.arm();
    system.stopHold.arm();
    microphone.stopOutcome = Outcome::writerPending;
    microphone.writerCloseAtStop = std::make_shared<MeetingMicrophoneWriterCompletion>();
    system.stopAnswer = false;

    RunningTask<MeetingCaptureStopResult> stopping(manager.stopCapture());
    // Readable right after the task was created, so the stop runs up to the restarter's wait
    // without a turn of the event loop.
    EXPECT_EQ(restart.stopWaits, std::vector<double>{5.0});
    // The microphone must not be stopped before the restarter has finished, which fixes the first
    // part of the order.
    EXPECT_EQ(microphone.stops, 0);
    // Advancing and then releasing stands for an episode that used up its whole bound. The clock
    // alone does not free the stop, as the next check shows.
    clock.advance(5.0);
    EXPECT_TRUE(stillWaiting(stopping));
    restart.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return microphone.stopHold.isWaiting(); }));
    clock.advance(13.0);
    EXPECT_TRUE(stillWaiting(stopping));
    microphone.stopHold.release();
    // The writer grace is the only timer left once the capture's own are gone.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimerCount() == 1; }));
    // The system side keeps running through the microphone's waits and the writer grace. Its stop
    // begins after the grace has ended, which is checked again at 9.9 s.
    EXPECT_EQ(system.stops, 0);
    clock.advance(9.9);
    EXPECT_TRUE(stillWaiting(stopping));
    EXPECT_EQ(system.stops, 0);
    clock.advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return system.stopHold.isWaiting(); }));
    clock.advance(10.0);
    EXPECT_TRUE(stillWaiting(stopping));
    system.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));

    const MeetingCaptureStopResult result = stopping.result();
    // The fake clock starts at 1000, so this is the time the stop took: 5 + 13 + 10 + 10 = 38
    // seconds.
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds() - 1000.0, 38.0);
    EXPECT_FALSE(result.systemTrackFinalized);
    EXPECT_EQ(result.trackReceipts.system.captureWriterState, State::interrupted);
    ASSERT_TRUE(result.trackReceipts.microphone);
    EXPECT_EQ(result.trackReceipts.microphone->captureWriterState, State::interrupted);
    EXPECT_EQ(result.pendingMicrophoneWriterClose, microphone.writerCloseAtStop);
    // The handle above and the missing path belong together: a file whose writer is still open is
    // not offered for reading.
    EXPECT_FALSE(result.micURL);
    // Measured from the stop's start, not from when its waits ended.
    EXPECT_DOUBLE_EQ(result.duration, 0.0);
    // No timer may outlive the stop, neither those of its waits nor the one that drives the
    // running duration.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Covers both ways of stopping nothing: before any capture has begun, and while another stop is
// already under way.
TEST_F(MeetingCaptureStopTest, aSecondStopIsRefusedWhileTheFirstWaitsAndNothingChanges) {
    try {
        runTask(manager.stopCapture());
        FAIL() << "a stop without a capture went through";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::notCapturing);
    }
    // The refusal comes before any side is touched.
    EXPECT_EQ(system.stops, 0);
    start(true);
    microphone.stopHold.arm();
    RunningTask<MeetingCaptureStopResult> first(manager.stopCapture());
    // The second stop has to arrive while the first is suspended in the microphone's teardown;
    // without this wait the test could miss that moment.
    ASSERT_TRUE(spinUntil([&] { return microphone.stopHold.isWaiting(); }));
    try {
        runTask(manager.stopCapture());
        FAIL() << "the second stop went through";
    } catch (const CaptureError& error) {
        // The same kind as without a capture: to a second caller, a stop in progress already
        // counts as not capturing.
        EXPECT_EQ(error.kind(), CaptureError::Kind::notCapturing);
    }
    // Still one, so the refused call did not reach the microphone again, and the first stop can
    // end normally with its own result.
    EXPECT_EQ(microphone.stops, 1);
    microphone.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return first.done(); }));
    EXPECT_EQ(first.result().systemURL, destinations(true).systemAudioURL);
}

// Follows a stop that ends in an error: the session must still be closed down fully, or the
// service would be stuck with callbacks and a handle from a dead capture.
TEST_F(MeetingCaptureStopTest, aPrimaryTrackWithoutAFileFinishesTheSessionAndDropsThePendingClose) {
    startMicrophoneOnly();
    microphone.starts.clear(); // the capture no longer names a file
    microphone.stopOutcome = Outcome::writerPending;
    microphone.writerCloseAtStop = std::make_shared<MeetingMicrophoneWriterCompletion>();
    int completions = 0;
    manager.onCaptureComplete = [&](const QString&, double) { ++completions; };
    RunningTask<MeetingCaptureStopResult> stopping(manager.stopCapture());
    // The writer does not close here, so the full 10 second grace has to pass before the stop gets
    // as far as looking for the file.
    clock.advance(10.0);
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    try {
        stopping.result();
        FAIL() << "the stop handed back a track";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::noAudioFile);
    }
    // The owner hears of the failure through the thrown error; the completion callback is kept for
    // stops that hand back a track.
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(manager.isCapturing());
    // Both sides are detached on the error path too, so a late buffer finds no callback to call.
    EXPECT_FALSE(microphone.onSamples);
    EXPECT_FALSE(system.onRawSamples);
    // Nothing holds the pending close but the capture's writer.
    EXPECT_EQ(microphone.writerCloseAtStop.use_count(), 1);
}

TEST_F(MeetingCaptureStopTest, samplesAfterTheGateClosesAreNotCountedAndThePublishedValuesReturnToIdle) {
    start(true);
    // Copied before the stop because the service clears the fakes' callbacks when it finishes.
    // Calling the copies later plays a capture thread that is still delivering.
    const auto systemSamples = system.onRawSamples;
    const auto systemLevel = system.onAudioLevel;
    system.stopHold.arm();
    clock.advance(3.0);
    RunningTask<MeetingCaptureStopResult> stopping(manager.stopCapture());
    ASSERT_TRUE(spinUntil([&] { return system.stopHold.isWaiting(); }));
    // The gate stays open through the waits.
    systemSamples(std::vector<float>(160, 0.5f));
    system.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    // The 160 samples came in while the stop was waiting for the system side, and they count. The
    // 320 below arrive after the end and must not.
    EXPECT_EQ(manager.systemSampleCount(), 160);
    systemSamples(std::vector<float>(320, 0.5f));
    systemLevel(0.9f);
    // Gives any leftover timer or posted update the chance to run, and then drains the meters by
    // hand, so late samples cannot hide in totals nobody has collected.
    clock.advance(2.0);
    QCoreApplication::sendPostedEvents();
    manager.absorbMeterTotals();
    EXPECT_EQ(manager.systemSampleCount(), 160);
    // Levels, duration and warning go back to idle, while the sample count keeps its last value
    // until after the stop.
    EXPECT_EQ(manager.systemAudioLevel(), 0.0f);
    EXPECT_EQ(manager.microphoneLevel(), 0.0f);
    EXPECT_EQ(manager.capturedDuration(), 0.0);
    EXPECT_FALSE(manager.healthWarning());
    // The summary agrees with the counter, so it was written after the waits and includes what
    // arrived during them.
    EXPECT_TRUE(summaryLine().contains(u" systemSamples=160 "_s)) << summaryLine().toStdString();
}

// The fake returns this record unchanged, so any difference in the receipt would come from the
// service. One of the two interruptions was not recovered, yet that alone does not make a
// systemFailure.
TEST_F(MeetingCaptureStopTest, theSystemReceiptCarriesTheRestartersRecord) {
    start(false);
    MeetingSystemStreamInterruptionReceipt record;
    record.interruptions = 2;
    record.recovered = 1;
    record.gapSeconds = 4.5;
    record.lastErrorCode = -3821;
    // May be set at any time before the stop, since the result is built from what the restarter
    // reports then.
    restart.record = record;
    const MeetingCaptureStopResult result = runTask(manager.stopCapture());
    EXPECT_EQ(result.trackReceipts.system.systemStreamInterruptions, record);
    EXPECT_EQ(result.trackReceipts.system.sourceDisplayName, u"us.zoom.xos"_s);
    EXPECT_FALSE(result.trackReceipts.system.systemFailure);
}

TEST_F(MeetingCaptureStopTest, theSystemReceiptCarriesTheFailureReceiptOfItsStart) {
    startMicrophoneOnly();
    ASSERT_TRUE(manager.systemFailureReceipt());
    const MeetingCaptureStopResult result = runTask(manager.stopCapture());
    // The receipt made when the start failed has to survive until the stop, which copies it to the
    // system track and leaves the microphone's free of it.
    EXPECT_EQ(result.trackReceipts.system.systemFailure, manager.systemFailureReceipt());
    EXPECT_EQ(result.trackReceipts.system.systemFailure->stage, MeetingSystemAudioFailureReceipt::Stage::streamStart);
    // Access was granted in this fixture, so the receipt shows a failure that was not caused by a
    // missing permission.
    EXPECT_EQ(result.trackReceipts.system.systemFailure->preflightGranted, true);
    EXPECT_FALSE(result.trackReceipts.system.systemStreamInterruptions);
    ASSERT_TRUE(result.trackReceipts.microphone);
    EXPECT_FALSE(result.trackReceipts.microphone->systemFailure);
}

TEST_F(MeetingCaptureStopTest, theMicrophoneReceiptKeepsTheFirstFiftyRouteRepairs) {
    start(true);
    std::vector<MeetingCaptureTrackReceipts> checkpoints;
    // Stores copies, so that earlier checkpoints can still be examined after later ones have
    // arrived.
    manager.onCaptureReceiptCheckpoint = [&](const MeetingCaptureTrackReceipts& receipts) {
        checkpoints.push_back(receipts);
    };
    clock.advance(5.0);
    ASSERT_EQ(checkpoints.size(), 1U);
    ASSERT_TRUE(checkpoints[0].microphone);
    // No repair yet: the field stays out rather than an empty list.
    EXPECT_FALSE(checkpoints[0].microphone->microphoneRestarts);

    // Five seconds have passed since the start, so subtracting them gives the moment of the start,
    // from which repair offsets are measured.
    const double epoch = clock.monotonicSeconds() - 5.0;
    MeetingMicrophoneRestartReceipt repair;
    repair.reason = MeetingMicrophoneRestartReason::deviceDied;
    repair.outcome = MeetingMicrophoneRestartOutcome::restarted;
    repair.attempts = 1;
    repair.elapsedSeconds = 0.5;
    for (int i = 0; i < 51; ++i) {
        // The attempts field doubles as a serial number, 1 to 51, which later shows which repairs
        // were kept.
        repair.attempts = i + 1;
        // Repair i happens 10 + i seconds after the start. The first gets offset 10, the fiftieth
        // (i = 49) offset 59, and the one at 60 is the one too many.
        manager.handleMicrophoneRouteRecovery(repair, epoch + 10.0 + i);
    }
    const MeetingCaptureStopResult result = runTask(manager.stopCapture());
    ASSERT_TRUE(result.trackReceipts.microphone);
    const std::optional<QList<MeetingMicrophoneRestartReceipt>>& kept =
        result.trackReceipts.microphone->microphoneRestarts;
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 50);
    EXPECT_EQ(kept->front().attempts, 1);
    EXPECT_EQ(kept->front().offsetSeconds, 10.0);
    // Serial number 50 at the end proves that the newest entry was dropped. Had the list pushed
    // out its oldest, it would run from 2 to 51.
    EXPECT_EQ(kept->back().attempts, 50);
    EXPECT_EQ(kept->back().offsetSeconds, 59.0);
    EXPECT_EQ(kept->back().reason, MeetingMicrophoneRestartReason::deviceDied);
    EXPECT_FALSE(result.trackReceipts.system.microphoneRestarts);
}

TEST_F(MeetingCaptureStopTest, checkpointsComeEveryFiveSecondsOfCaptureAndStopWithIt) {
    start(true);
    std::vector<MeetingCaptureTrackReceipts> checkpoints;
    manager.onCaptureReceiptCheckpoint = [&](const MeetingCaptureTrackReceipts& receipts) {
        checkpoints.push_back(receipts);
    };
    clock.advance(4.9);
    EXPECT_TRUE(checkpoints.empty());
    clock.advance(0.1);
    ASSERT_EQ(checkpoints.size(), 1U);
    // A reference into the vector, valid until the next checkpoint is appended. Its checks
    // therefore stand before the clock moves on to the second one.
    const MeetingCaptureTrackReceipts& first = checkpoints[0];
    EXPECT_EQ(first.system.captureWriterState, State::writing);
    EXPECT_EQ(first.system.coverage, MeetingTrackCoverage::pending);
    ASSERT_TRUE(first.microphone);
    EXPECT_EQ(first.microphone->captureWriterState, State::writing);
    EXPECT_EQ(first.microphone->coverage, MeetingTrackCoverage::pending);
    EXPECT_EQ(first.system.transport.sessionDurationAtCheckpointSeconds, 5.0);
    // Now at 9 s, one second short of the next boundary.
    clock.advance(4.0);
    EXPECT_EQ(checkpoints.size(), 1U);
    // A late tick that crosses two boundaries (9 s to 16 s) sends one checkpoint.
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 6.0);
    // The jump to 15 s is followed by a tick at 16 s, which has passed both 10 and 15. The next
    // checkpoint is due at 20, so the further second to 17 s sends nothing.
    clock.advance(1.0);
    EXPECT_EQ(checkpoints.size(), 2U);
    clock.advance(1.0);
    EXPECT_EQ(checkpoints.size(), 2U);
    runTask(manager.stopCapture());
    // The stop also drops the owner's callback, so a new capture needs it to be set again.
    EXPECT_FALSE(manager.onCaptureReceiptCheckpoint);
}

TEST_F(MeetingCaptureStopTest, checkpointsOfAMicrophoneOnlyMeetingShowTheSystemTrackNotStarted) {
    startMicrophoneOnly();
    std::vector<MeetingCaptureTrackReceipts> checkpoints;
    manager.onCaptureReceiptCheckpoint = [&](const MeetingCaptureTrackReceipts& receipts) {
        checkpoints.push_back(receipts);
    };
    clock.advance(5.0);
    ASSERT_EQ(checkpoints.size(), 1U);
    // Reported as notStarted and not as failed; the reason for the failure is kept separately in
    // the failure receipt.
    EXPECT_EQ(checkpoints[0].system.captureWriterState, State::notStarted);
    EXPECT_EQ(checkpoints[0].system.coverage, MeetingTrackCoverage::unavailable);
    EXPECT_EQ(checkpoints[0].microphone->captureWriterState, State::writing);
}

TEST(MeetingTrackCaptureReceiptWriterState, isStoredWhenSetAndAbsentInOlderReceipts) {
    MeetingTrackCaptureReceipt receipt;
    // An unset state leaves the key out entirely, and a receipt without the key reads back as
    // unset. Receipts stored before the field was known therefore stay readable.
    EXPECT_FALSE(receipt.toJson().contains(u"captureWriterState"_s));
    EXPECT_EQ(MeetingTrackCaptureReceipt::fromJson(receipt.toJson()).captureWriterState, std::nullopt);
    for (const State state : {State::notStarted, State::writing, State::finished, State::interrupted, State::failed}) {
        receipt.captureWriterState = state;
        const QJsonObject stored = receipt.toJson();
        // Compares the whole receipt, so storing the state must not disturb the other fields
        // either.
        EXPECT_EQ(MeetingTrackCaptureReceipt::fromJson(stored), receipt) << rawText(state).toStdString();
    }
    receipt.captureWriterState = State::interrupted;
    // Pins the stored word itself. The round trip above would still pass if the word were changed
    // on both sides, but receipts already on disk would then no longer be read.
    EXPECT_EQ(receipt.toJson().value(u"captureWriterState"_s).toString(), u"interrupted"_s);
    QJsonObject unknown = receipt.toJson();
    // Read as strictly as the receipt's other states.
    unknown.insert(u"captureWriterState"_s, u"somethingNew"_s);
    EXPECT_ANY_THROW(MeetingTrackCaptureReceipt::fromJson(unknown));
}

} // namespace capture_stop_test
