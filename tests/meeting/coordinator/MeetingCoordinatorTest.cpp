/*
 * Runs a MeetingCoordinator over the fixture's fakes and checks the state it publishes while a
 * meeting starts, records, stops, fails or is cut short by cleanup. The usual pattern is to arm a
 * hold in the capture fake, launch the operation, spin until the fake reports that it is waiting,
 * and inspect the frozen phase before releasing the hold. A hold has to be armed before the call
 * it is to catch, and work that finishes in the event loop has to be spun for before it is
 * checked. Log lines, detector counters, signal spies and the journal on disk show which path was
 * taken.
 */
#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "meeting/coordinator/MeetingStopTransaction.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Lifecycle = MeetingSessionJournal::Lifecycle;

// Bundles the three queries so that one comparison covers them all. The order is busy, unstopped,
// lifecycle: Flags{true, false, true} is a meeting whose stop is already running.
struct Flags {
    bool isSessionBusy = false;
    bool hasUnstoppedMeeting = false;
    bool isMeetingLifecycleActive = false;
    bool operator==(const Flags&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison prints named
// values instead of raw bytes.
void PrintTo(const Flags& flags, std::ostream* out) {
    *out << "busy=" << flags.isSessionBusy << " unstopped=" << flags.hasUnstoppedMeeting
         << " lifecycle=" << flags.isMeetingLifecycleActive;
}

// The initialiser is positional and all three values are bool, so reordering the fields of Flags
// without changing this line would swap their meanings silently.
Flags flagsOf(const MeetingCoordinator& coordinator) {
    return {coordinator.isSessionBusy(), coordinator.hasUnstoppedMeeting(), coordinator.isMeetingLifecycleActive()};
}

// A stop request that notes the activity's stop count once it has returned.
QCoro::Task<> stopAndNote(MeetingCoordinator* coordinator, std::vector<int>* seen) {
    co_await coordinator->runStopTransaction();
    // Read after the await, so this request no longer counts itself: the last of two requests to
    // return notes 0.
    seen->push_back(coordinator->startStopActivity().stops());
}

} // namespace

class MeetingCoordinatorCore : public MeetingCoordinatorFixture {};

// The flags the shell and the model switches read, through every phase of
// one meeting: idle, starting, recording, stopping, idle again.
TEST_F(MeetingCoordinatorCore, flagsFollowThePhasesOfAMeeting) {
    EXPECT_EQ(flagsOf(*coordinator), (Flags{false, false, false}));
    EXPECT_EQ(coordinator->stopTransactionDeadline(), std::nullopt);
    EXPECT_EQ(coordinator->stopTransactionElapsed(clock.nowSeconds()), std::nullopt);
    // The lifecycle is told once when the start begins and once when the
    // stop has ended, not at each phase between.
    QSignalSpy lifecycle(coordinator.get(), &MeetingCoordinator::meetingLifecycleActiveChanged);

    // Armed before the start, so the start parks inside the capture and the starting phase lasts
    // as long as the test needs.
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    EXPECT_TRUE(coordinator->isStartingMeeting());
    // These are already the flags of a recording meeting; of the values checked here,
    // isStartingMeeting is what tells the two phases apart.
    EXPECT_EQ(flagsOf(*coordinator), (Flags{true, true, true}));
    EXPECT_EQ(lifecycle.count(), 1);

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isStartingMeeting(); }));
    EXPECT_TRUE(coordinator->isRecording());
    // The session's transaction exists but has not started: not running.
    ASSERT_NE(coordinator->stopTransaction(), nullptr);
    EXPECT_FALSE(coordinator->stopTransaction()->hasTask());
    EXPECT_EQ(flagsOf(*coordinator), (Flags{true, true, true}));
    // Elapsed time belongs to a running stop, so it stays empty although the transaction object is
    // already there.
    EXPECT_EQ(coordinator->stopTransactionElapsed(clock.nowSeconds()), std::nullopt);

    capture.stopHold.arm();
    // Two clocks are sampled before the stop begins: the deadline is reckoned on the monotonic
    // one, the elapsed time on nowSeconds.
    const double stopStartedUptime = clock.monotonicSeconds();
    const double stopStartedAt = clock.nowSeconds();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    EXPECT_TRUE(coordinator->isRecording());
    // hasUnstoppedMeeting drops as soon as the stop is running, while isRecording and the busy
    // flag hold on until the stop is through.
    EXPECT_EQ(flagsOf(*coordinator), (Flags{true, false, true}));
    // The deadline lies 300 seconds after the stop began; a stop begun at uptime 1000.0 would have
    // to end by 1300.0.
    EXPECT_EQ(coordinator->stopTransactionDeadline(), stopStartedUptime + 300.0);
    // The test moves the clock itself, so the elapsed time is compared exactly, with no tolerance.
    clock.advance(7.5);
    EXPECT_EQ(coordinator->stopTransactionElapsed(clock.nowSeconds()), 7.5);
    // A clock set back below the start reads as no time, never as negative.
    EXPECT_EQ(coordinator->stopTransactionElapsed(stopStartedAt - 60.0), 0.0);
    // NaN fails every ordered comparison, so it needs its own check beside the negative case; it
    // too has to read as zero.
    EXPECT_EQ(coordinator->stopTransactionElapsed(std::nan("")), 0.0);
    // The hold is looked up by source and by the transaction's address. The transaction is still
    // reachable after it completes, so the last line of the test can ask about the same address
    // again.
    EXPECT_TRUE(sleep.isActive(IdleSystemSleepHold::Source::meetingStop, coordinator->stopTransaction().get()));

    EXPECT_EQ(lifecycle.count(), 1);

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->stopTransaction()->didComplete(); }));
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(flagsOf(*coordinator), (Flags{false, false, false}));
    // The closing signal may come later than didComplete, hence a spin rather than a direct check.
    ASSERT_TRUE(spinUntil([&] { return lifecycle.count() == 2; }));
    EXPECT_EQ(coordinator->stopTransactionDeadline(), std::nullopt);
    EXPECT_EQ(coordinator->stopTransactionElapsed(clock.nowSeconds()), std::nullopt);
    EXPECT_FALSE(sleep.isActive(IdleSystemSleepHold::Source::meetingStop, coordinator->stopTransaction().get()));
}

// Two stop requests of one session share one transaction: the body runs
// once, each request counts itself while it waits, and the in-flight flag
// changes once each way.
TEST_F(MeetingCoordinatorCore, twoStopsOfOneSessionRunOneBody) {
    startRecording();
    QSignalSpy inFlight(&coordinator->startStopActivity(), &MeetingStartStopActivity::inFlightChanged);
    capture.stopHold.arm();

    std::vector<int> seen;
    // The task runs up to its first suspension as soon as it is made, so the count read on the
    // next line already includes this request.
    RunningTask<void> first(stopAndNote(coordinator.get(), &seen));
    seen.push_back(coordinator->startStopActivity().stops());
    RunningTask<void> second(stopAndNote(coordinator.get(), &seen));
    seen.push_back(coordinator->startStopActivity().stops());
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    // The count is 1 after the first request and 2 after the second; then the two notes read 1 and
    // 0, because a request gives up its count before its caller resumes.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(capture.stops, 1);
    // Two overlapping requests give two signals: true when the count leaves 0 and false when it is
    // back at 0. The steps from 1 to 2 and from 2 to 1 emit nothing.
    ASSERT_EQ(inFlight.count(), 2);
    EXPECT_EQ(inFlight.at(0).at(0).toBool(), true);
    EXPECT_EQ(inFlight.at(1).at(0).toBool(), false);

    // After the body the session is gone: a third request returns at once
    // and counts nothing.
    runTask(coordinator->runStopTransaction());
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(inFlight.count(), 2);
}

// Stopping an idle coordinator creates no transaction and never reaches the capture. The task is
// run to its end first, so the checks see the settled state.
TEST_F(MeetingCoordinatorCore, aStopWithoutAnySessionOnlyLogs) {
    LogCapture log;
    runTask(coordinator->stopRecording());
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Stopping recording (isRecording: false)"_s));
    EXPECT_EQ(coordinator->stopTransaction(), nullptr);
    EXPECT_EQ(coordinator->startStopActivity().stops(), 0);
    EXPECT_EQ(capture.stops, 0);
}

// Cleanup is an ordinary call and not a task, so its effects are checked straight after it
// returns. Even with nothing to stop, it ends monitoring and reports the end of recording to the
// detector.
TEST_F(MeetingCoordinatorCore, cleanupWithoutMeetingTidiesAndReturns) {
    LogCapture log;
    coordinator->cleanup();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Cleanup called"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Cleanup completed (no active capture)"_s));
    // One entry means one call, made with false.
    EXPECT_EQ(detector.stopMonitoringCalls, QList<bool>{false});
    EXPECT_EQ(detector.recordingStops, 1);
    EXPECT_FALSE(coordinator->stopRequestedWhileStarting());
}

// At quit a recording meeting is journalled as interrupted by the quit and
// handed to its stop; cleanup itself never waits for it.
TEST_F(MeetingCoordinatorCore, cleanupWhileRecordingJournalsTheQuitAndRoutesThroughTheStop) {
    startRecording();
    // Remembered now so that the same journal can be read again once the session has ended.
    const QString session = folder();
    capture.stopHold.arm();
    LogCapture log;

    coordinator->cleanup();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Cleanup routed through stop transaction"_s));
    EXPECT_EQ(coordinator->pendingStopTrigger(), MeetingStopTrigger::appQuit);
    // Read from disk rather than from memory: if the process dies before the stop is through, this
    // is the state that remains.
    const MeetingSessionJournal quit = journalOnDisk(session);
    EXPECT_EQ(quit.lifecycle, Lifecycle::terminationRequested);
    EXPECT_EQ(quit.lastError, u"Application termination requested while meeting capture was active"_s);
    EXPECT_EQ(quit.stopTrigger, MeetingStopTrigger::appQuit);
    // The capture has not been asked to stop yet; the stop gets there as the event loop turns
    // below.
    EXPECT_EQ(capture.stops, 0);

    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    const MeetingSessionJournal stopped = journalOnDisk(session);
    // The capture fake hands back no files.
    EXPECT_EQ(stopped.lifecycle, Lifecycle::needsAttention);
    // The stop writes the journal again with a new lifecycle, and the trigger noted at the quit
    // has to survive that.
    EXPECT_EQ(stopped.stopTrigger, MeetingStopTrigger::appQuit);
}

// A quit during a start keeps the trigger that came first and leaves the
// stop to the start, which stops the capture once it runs; the meeting never
// recorded, so its session goes.
TEST_F(MeetingCoordinatorCore, cleanupDuringAStartKeepsTheFirstTriggerAndIsServedByTheStart) {
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::teams, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    // The detector's end comes first and sets meetingAppExit as the pending trigger, before
    // cleanup arrives with its own.
    detector.end(MeetingApp::teams, MeetingStopTrigger::meetingAppExit);
    const QString session = folder();

    coordinator->cleanup();
    EXPECT_TRUE(coordinator->stopRequestedWhileStarting());
    EXPECT_EQ(coordinator->pendingStopTrigger(), MeetingStopTrigger::meetingAppExit);
    // The start is still parked, so the request is only remembered until the start resumes.
    EXPECT_EQ(capture.stops, 0);

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    // The parked start still goes through the capture: one start, followed by the one stop that
    // the start itself makes.
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_FALSE(QFileInfo::exists(session));
}

// Until configure is called the stored value decides, and a missing or unreadable one counts as
// true; afterwards the app state alone decides. In each case the other source would give the
// opposite answer, so reading the wrong one shows up as a failure.
TEST_F(MeetingCoordinatorCore, soundEffectsFollowTheStateOnceConfiguredAndElseTheStoredBoolean) {
    struct Case {
        const char* name;
        QVariant stored;
        bool configured;
        bool stateValue;
        bool expected;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), false, false, true},
        {"stored false", QVariant(false), false, true, false},
        {"stored as a word that is no Boolean", QVariant(u"maybe"_s), false, false, true},
        {"state off wins over stored true", QVariant(true), true, false, false},
        {"state on wins over stored false", QVariant(false), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore stored;
        // An invalid QVariant marks a key that was never written, so the store is left empty for
        // that case.
        if (c.stored.isValid())
            stored.setValue(u"soundEffectsEnabled"_s, c.stored);
        appState.soundEffects = c.stateValue;
        // A coordinator of its own per case keeps one case's configure call out of the next. It is
        // declared after the store it reads and is therefore destroyed before it.
        MeetingCoordinator subject(MeetingCoordinatorServices{detector, capture, settings, prompt, panel, panels, store,
                                                              pipelines, previews, sleep, stored, appState, clock,
                                                              clock});
        if (c.configured)
            subject.configure();
        EXPECT_EQ(subject.soundEffectsEnabled(), c.expected);
    }
}

// The installed queries have to answer from the current state at each call, not from a value taken
// at installation, so the state is changed after configure and they are asked again.
TEST_F(MeetingCoordinatorCore, configureInstallsTheDetectorsTwoQueries) {
    LogCapture log;
    coordinator->configure();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Configured with VirevidState"_s));
    // ASSERT rather than EXPECT, because the lines below call both queries.
    ASSERT_TRUE(detector.isAppRecording);
    ASSERT_TRUE(detector.isMeetingLifecycleActive);
    EXPECT_FALSE(detector.isAppRecording());
    // Recording in the app state is separate from a meeting: it turns the first query true and
    // leaves the second false.
    appState.recording = true;
    EXPECT_TRUE(detector.isAppRecording());
    EXPECT_FALSE(detector.isMeetingLifecycleActive());
    startRecording();
    EXPECT_TRUE(detector.isMeetingLifecycleActive());
}

// The setting is read at each call, so one coordinator can decline first and monitor after the
// setting is switched on, with no rebuild between.
TEST_F(MeetingCoordinatorCore, startDetectionMonitorsOnlyWhenMeetingRecordingIsOn) {
    LogCapture log;
    settings.enabled = false;
    coordinator->startDetection();
    EXPECT_EQ(detector.startMonitoringCalls, 0);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Meeting detection is disabled"_s));
    settings.enabled = true;
    coordinator->startDetection();
    EXPECT_EQ(detector.startMonitoringCalls, 1);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Started meeting detection"_s));
}

TEST_F(MeetingCoordinatorCore, publishedPropertiesAnnounceOnlyRealChanges) {
    // The spies exist before the start, so their counts cover the whole meeting: one change at its
    // beginning and one at its end.
    QSignalSpy recording(coordinator.get(), &MeetingCoordinator::isRecordingChanged);
    QSignalSpy app(coordinator.get(), &MeetingCoordinator::recordingAppChanged);
    QSignalSpy duration(coordinator.get(), &MeetingCoordinator::recordingDurationChanged);
    startRecording(MeetingApp::googleMeet);
    // Read by name through Qt's property system, which yields the app as text, whereas the C++
    // getter returns an optional enum value.
    EXPECT_EQ(coordinator->property("recordingApp").toString(), u"googleMeet"_s);
    EXPECT_EQ(recording.count(), 1);
    EXPECT_EQ(app.count(), 1);

    Q_EMIT capture.capturedDurationChanged(12.5);
    EXPECT_EQ(coordinator->recordingDuration(), 12.5);
    // The same 12.5 again is no change, so the duration spy stays at 1.
    Q_EMIT capture.capturedDurationChanged(12.5);
    EXPECT_EQ(duration.count(), 1);

    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(coordinator->recordingDuration(), 0.0);
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    EXPECT_EQ(recording.count(), 2);
    EXPECT_EQ(app.count(), 2);
    // The mirror ends with the stop.
    Q_EMIT capture.capturedDurationChanged(3.0);
    EXPECT_EQ(coordinator->recordingDuration(), 0.0);
}

// The ranges are taken pair by pair with no sorting, merging or clamping: the segment starting at
// -1.0 stays last and keeps its negative start. An empty list gives an empty result.
TEST(MeetingCoordinatorSegments, segmentTimeRangesKeepTheOrderOfTheSegments) {
    QList<TranscriptSegment> segments(3);
    segments[0].startTime = 4.0;
    segments[0].endTime = 6.5;
    segments[1].startTime = 1.0;
    segments[1].endTime = 2.0;
    segments[2].startTime = -1.0;
    segments[2].endTime = 0.5;
    using Range = std::pair<double, double>;
    EXPECT_EQ(segmentTimeRanges(segments), (std::vector<Range>{{4.0, 6.5}, {1.0, 2.0}, {-1.0, 0.5}}));
    EXPECT_TRUE(segmentTimeRanges({}).empty());
}

TEST_F(MeetingCoordinatorCore, hidingTheIndicatorClearsItsWarningOnlyWhenOneIsShown) {
    LogCapture log;
    // No indicator is shown yet, so this call must neither log nor close a window.
    coordinator->hideRecordingIndicator();
    EXPECT_FALSE(log.contains(u"[MeetingCoordinator] Hiding recording indicator"_s));
    EXPECT_EQ(panels.indicatorCloses, 0);

    panels.showRecordingIndicator({});
    coordinator->hideRecordingIndicator();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Hiding recording indicator"_s));
    EXPECT_EQ(panels.indicatorCloses, 1);
    EXPECT_FALSE(coordinator->captureHealthForcedIndicator());

    // Closing the window at quit logs nothing.
    panels.showRecordingIndicator({});
    // The hide above left its own line in the log; without this clear the check for an empty
    // result would find it.
    log.clear();
    coordinator->closeRecordingIndicatorWindow();
    EXPECT_FALSE(panels.indicatorShown);
    EXPECT_TRUE(log.lines().filter(u"[MeetingCoordinator]"_s).isEmpty());
}

// A capture that fails while recording leaves nothing that says it still
// records, and the user is told why.
TEST_F(MeetingCoordinatorCore, aCaptureErrorEndsThePublishedRecordingAndAlerts) {
    startRecording();
    Q_EMIT capture.capturedDurationChanged(8.0);
    // Set to non-empty functions so that the checks below can tell that the error path cleared
    // them.
    capture.onCaptureWarning = [](const QString&) {};
    capture.onCaptureInterrupted = [](std::exception_ptr) {};
    // The counter is compared with its value just before the error, so whatever the start did to
    // it does not matter.
    const int stopsBefore = detector.recordingStops;
    LogCapture log;

    // Nothing is spun for after this call: the published state has to be down by the time it
    // returns.
    coordinator->handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::processNotFound, u"zoom.us"_s));
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(coordinator->recordingDuration(), 0.0);
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    EXPECT_FALSE(capture.onCaptureWarning);
    EXPECT_FALSE(capture.onCaptureInterrupted);
    EXPECT_EQ(detector.recordingStops, stopsBefore + 1);
    ASSERT_EQ(panels.alerts.size(), 1);
    EXPECT_EQ(panels.alerts.front(),
              AudioCaptureError::description(AudioCaptureError::Kind::processNotFound, u"zoom.us"_s));
    // Only the prefix is matched, since the error's own text follows it. The count of 1 rules out
    // a second report.
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Capture error: "_s), 1);
}

// A quit while the stop runs joins that stop instead of starting another.
TEST_F(MeetingCoordinatorCore, cleanupDuringARunningStopJoinsIt) {
    startRecording();
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    coordinator->cleanup();
    // A count of 2 shows that the quit's request has joined; releasing the hold before that could
    // let the first stop finish alone.
    ASSERT_TRUE(spinUntil([&] { return coordinator->startStopActivity().stops() == 2; }));
    capture.stopHold.release();
    // Waiting for 0 covers both requests, not just the one that came first.
    ASSERT_TRUE(spinUntil([&] { return coordinator->startStopActivity().stops() == 0; }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->isSessionBusy());
}

// A start that arrives while the earlier meeting still stops waits for that
// stop; only then is the new session made, so the earlier stop's end cannot
// clear it.
TEST_F(MeetingCoordinatorCore, aStartWaitsForTheEarlierMeetingsStop) {
    startRecording(MeetingApp::zoom);
    const QString earlier = folder();
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    // The stopping meeting still records until its tracks are handed on.
    ASSERT_TRUE(coordinator->isRecording());

    LogCapture log;
    coordinator->startMeeting(MeetingApp::teams, false);
    // This log line shows that the new start has reached its wait; without the spin the checks
    // below could run before it got there.
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(u"[MeetingCoordinator] Waiting for previous meeting teardown before starting"_s); }));
    EXPECT_TRUE(coordinator->isStartingMeeting());
    EXPECT_TRUE(coordinator->isSessionBusy());
    // Unlike a first start, this one does not count as an unstopped meeting yet: the earlier
    // meeting is being stopped and the new one has no session.
    EXPECT_FALSE(coordinator->hasUnstoppedMeeting());
    EXPECT_EQ(folder(), earlier);
    EXPECT_EQ(capture.starts, 1);

    capture.stopHold.release();
    // Both conditions are needed: isRecording is still true from the stopping meeting and would
    // end the spin at once by itself.
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    EXPECT_EQ(capture.starts, 2);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::teams);
    EXPECT_NE(folder(), earlier);
    EXPECT_EQ(journalOnDisk(folder()).lifecycle, MeetingSessionJournal::Lifecycle::recording);
}

// A stop during that wait is served before anything is made.
TEST_F(MeetingCoordinatorCore, aStopWhileTheStartWaitsForTheEarlierStopEndsTheStartBeforeSetup) {
    startRecording(MeetingApp::zoom);
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    LogCapture log;
    coordinator->startMeeting(MeetingApp::teams, false);
    // The second start has to be pending before the next stop arrives, so that the menuBar request
    // meets a start in progress and not just the old stop.
    ASSERT_TRUE(spinUntil([&] { return coordinator->isStartingMeeting(); }));
    coordinator->stopMeeting(MeetingStopTrigger::menuBar);

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Meeting ended before capture setup began"_s));
    // The single start is the earlier meeting's; the second never reached the capture and left no
    // journal behind.
    EXPECT_EQ(capture.starts, 1);
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(coordinator->activeSessionJournal(), std::nullopt);
}
