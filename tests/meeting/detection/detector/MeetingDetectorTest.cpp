// The detector's monitoring, workspace events and recording monitor over
// scripted snapshots.

#include "MeetingDetectorFixture.h"

namespace meeting_detector_test {
namespace {

// With helperRunning false, Zoom is open but no meeting is on: a check on this snapshot detects
// nothing, and a recording monitor tick on it ends a Zoom recording. The helper's process name
// makes the whole difference between the two.
MeetingEvidenceSnapshot zoomMeeting(bool helperRunning) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {u"us.zoom.xos"_s};
    if (helperRunning)
        snapshot.zoomMeetingProcessNames = {u"CptHost"_s};
    return snapshot;
}

// Puts one window into both lists, so the outcome hangs on its title and not on which list the
// detector reads. The titles passed below stand for the three kinds of evidence: a call is active,
// "Meeting ended" is ended, and "Chat" is inconclusive.
MeetingEvidenceSnapshot teamsWindows(const QString& title) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {u"com.microsoft.teams"_s};
    snapshot.allWindows = {window(u"Microsoft Teams"_s, title)};
    snapshot.onScreenWindows = snapshot.allWindows;
    return snapshot;
}

TEST_F(MeetingDetectorTest, detectionSwitchedOffAtStartStaysIdleUntilTheSettingTurnsOn) {
    // Has to come before makeDetector, which lets the settings' first value arrive before it
    // returns.
    settings.enabled = false;
    makeDetector();
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::idle());
    EXPECT_FALSE(detector->isMonitoring());
    EXPECT_FALSE(detector->hasPollingTimer());
    // Starting with detection off already dismisses the hint once, so switching it off later
    // brings the count to two.
    EXPECT_EQ(hint.dismissals, 1);

    settings.setEnabled(true);
    settle();
    EXPECT_TRUE(detector->isMonitoring());
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::monitoring());
    EXPECT_TRUE(detector->hasPollingTimer());
    EXPECT_TRUE(detector->observesWorkspace());
    EXPECT_GE(workspace.ensureWatchingCalls, 1);
    // The first check runs at once.
    EXPECT_EQ(capture->entered(), 1);

    settings.setEnabled(false);
    settle();
    EXPECT_FALSE(detector->isMonitoring());
    EXPECT_FALSE(detector->hasPollingTimer());
    EXPECT_FALSE(detector->observesWorkspace());
    EXPECT_EQ(hint.dismissals, 2);
}

TEST_F(MeetingDetectorTest, startingTwiceStartsOnceAndAnUnknownPermissionIsLoggedAndIgnored) {
    makeDetector();
    // makeDetector has already started monitoring from the setting, so this is the second start.
    // The exact counts of one below would become two if it repeated any of the start's work, its
    // first check included.
    detector->startMonitoring();
    settle();
    EXPECT_EQ(log.count(u"[MeetingDetector] Started monitoring with event-driven detection"_s), 1);
    EXPECT_EQ(log.count(u"[MeetingDetector] ℹ️ Screen recording permission cache not initialized, proceeding with "
                        u"detection"_s),
              1);
    EXPECT_EQ(log.count(u"[MeetingDetector] ℹ️ Permission will be checked when recording starts"_s), 1);
    EXPECT_EQ(capture->entered(), 1);
}

TEST_F(MeetingDetectorTest, underATestRunnerMonitoringIsMarkedButNothingIsScheduled) {
    makeDetector(true);
    EXPECT_TRUE(detector->isMonitoring());
    EXPECT_FALSE(detector->hasPollingTimer());
    EXPECT_FALSE(detector->observesWorkspace());
    EXPECT_EQ(capture->entered(), 0);
    EXPECT_TRUE(log.contains(u"[AppRuntime] hosting XCTest — skipped meeting detection polling"_s));

    // A recording started there is not watched either: no tick can end it.
    detector->recordingDidStart(MeetingApp::zoom, detector->appDetectionState());
    // The recording monitor ticks every 3 s, so the 30 s below would hold ten ticks if its timer
    // were set.
    EXPECT_FALSE(detector->hasRecordingMonitorTimer());
    clock.advance(30.0);
    EXPECT_EQ(capture->entered(), 0);
    EXPECT_TRUE(log.contains(u"[AppRuntime] hosting XCTest — skipped the recording monitor"_s));
}

TEST_F(MeetingDetectorTest, aDeniedPermissionRunsOnlyTheFallbackUntilTheGrantStartsFullDetection) {
    // Stored before the detector exists, so its very first start already meets the denial. The
    // fixture's constructor empties this shared cache, and its destructor does so again, to keep
    // the answer from reaching other tests.
    ScreenRecordingPermissionCache::shared().store(false, 1.0);
    makeDetector();
    EXPECT_FALSE(detector->isMonitoring());
    EXPECT_TRUE(detector->monitoringBlockedByPermission());
    EXPECT_TRUE(detector->hasMicFallbackTimer());
    EXPECT_FALSE(detector->hasPollingTimer());
    EXPECT_EQ(hint.observed, QList<bool>{false});
    EXPECT_TRUE(log.contains(
        u"[MeetingDetector] Detection blocked by the permission cache; microphone fallback polling only"_s));

    ScreenRecordingPermissionCache::shared().store(true, 2.0);
    // Despite its name, this handler goes by what the cache holds now. With the grant stored just
    // above, it replaces the microphone fallback with full monitoring.
    detector->handlePermissionCacheDenied();
    settle();
    EXPECT_TRUE(detector->isMonitoring());
    EXPECT_FALSE(detector->monitoringBlockedByPermission());
    EXPECT_FALSE(detector->hasMicFallbackTimer());
    EXPECT_TRUE(detector->hasPollingTimer());
    // The whole list is compared, so this pins the order and also that the grant is reported twice
    // on the way to full detection.
    EXPECT_EQ(hint.observed, (QList<bool>{false, true, true}));
}

TEST_F(MeetingDetectorTest, aDenialDuringARecordingWaitsForItsEnd) {
    makeDetector();
    detector->recordingDidStart(MeetingApp::zoom, detector->appDetectionState());
    ScreenRecordingPermissionCache::shared().store(false, 1.0);
    detector->handlePermissionCacheDenied();
    // The denial leaves a running recording's monitoring in place; stopping it is put off until
    // recordingDidStop.
    EXPECT_TRUE(detector->isMonitoring());
    EXPECT_TRUE(log.contains(
        u"[MeetingDetector] Permission cache denied during a recording; stopping monitoring after it ends"_s));

    // The postponed stop happens inside this call, which is why the results are read without
    // settling first. The state ends as idle, where a recording that stops with permission intact
    // goes back to monitoring.
    detector->recordingDidStop();
    EXPECT_FALSE(detector->isMonitoring());
    EXPECT_TRUE(detector->hasMicFallbackTimer());
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::idle());
}

TEST_F(MeetingDetectorTest, aMeetingAppLaunchChecksTwoSecondsLaterAndAZoomHelperAtOnce) {
    // A ten-minute interval keeps the regular poll out of this test, so every capture counted
    // after the start comes from a launch.
    settings.interval = 600.0;
    makeDetector();
    capture->answer(zoomMeeting(false));
    // The check made at the start has already run, so the launches are counted from here.
    const int before = capture->entered();

    workspace.launch(application(u"us.zoom.xos"_s, u"zoom"_s));
    settle();
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Meeting app launched: us.zoom.xos"_s));
    EXPECT_EQ(capture->entered(), before);
    advance(1.9);
    EXPECT_EQ(capture->entered(), before);
    // 1.9 s plus 0.1 s reaches the two-second delay, and the one delayed capture runs. Its
    // snapshot has no helper, so it adds nothing to the detected list.
    advance(0.1);
    EXPECT_EQ(capture->entered(), before + 1);

    capture->answer(zoomMeeting(true));
    // An empty bundle ID becomes nullopt in application(), so the helper can be recognised by its
    // name alone. Its capture runs without the clock moving, unlike the one for the app's launch.
    workspace.launch(application(QString(), u"CptHost"_s, 77));
    settle();
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Zoom meeting process detected: CptHost"_s));
    EXPECT_EQ(capture->entered(), before + 2);
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::zoom});
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::meetingActive(MeetingApp::zoom));
}

TEST_F(MeetingDetectorTest, aGoogleMeetBrowserThatQuitsIsForgotten) {
    makeDetector();
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {u"org.mozilla.firefox"_s};
    snapshot.runningBrowserNamesByBundleIdentifier = {{u"org.mozilla.firefox"_s, u"Firefox"_s}};
    snapshot.onScreenWindows = {window(u"Firefox"_s, u"Meet - abc-defg-hij - Mozilla Firefox"_s)};
    // The snapshot is handed straight to the poll, past the collector and its worker, so the
    // results can be read at once.
    detector->pollMeetingState(snapshot);
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::googleMeet});
    EXPECT_EQ(detector->meetingSessionKey(MeetingApp::googleMeet), u"org.mozilla.firefox"_s);
    EXPECT_TRUE(detector->promptedMeetingSessions().contains(u"org.mozilla.firefox"_s));

    workspace.terminate(application(u"org.mozilla.firefox"_s, u"Firefox"_s));
    settle();
    // With Firefox forgotten, the session key falls back to Chrome's, although Chrome never ran
    // here.
    EXPECT_EQ(detector->meetingSessionKey(MeetingApp::googleMeet), u"com.google.Chrome"_s);
    // Quitting also takes the key out of the prompted set, whereas recordingDidStop leaves
    // prompted keys alone.
    EXPECT_FALSE(detector->promptedMeetingSessions().contains(u"org.mozilla.firefox"_s));
    // The app's key is now Chrome's, so the detection stays until a poll
    // finds nothing.
    EXPECT_EQ(detector->detectedApp(), MeetingApp::googleMeet);
}

TEST_F(MeetingDetectorTest, aZoomRecordingEndsWithItsHelperProcessOrAtTheFirstTickWithoutIt) {
    makeDetector();
    capture->answer(zoomMeeting(true));
    detector->recordingDidStart(MeetingApp::zoom, detector->appDetectionState());
    EXPECT_EQ(detector->recordingSourceBundleIDs(), (QSet<QString>{u"us.zoom.xos"_s, u"us.zoom.videomeeting"_s}));
    // One tick of the recording monitor. The helper is still there, so the recording goes on.
    advance(3.0);
    EXPECT_TRUE(ended.isEmpty());
    const MeetingEvidenceRequest monitorRequest = capture->requests().last();
    EXPECT_EQ(monitorRequest.zoomProcesses, MeetingEvidenceRequest::ZoomProcessCheck::always);
    EXPECT_FALSE(monitorRequest.allWindows);

    // The helper has no bundle ID, so its exit is matched by name. It ends the meeting without
    // waiting for a tick, and the trigger is therefore meetingAppExit.
    workspace.terminate(application(QString(), u"CptHost"_s, 77));
    settle();
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::zoom, MeetingStopTrigger::meetingAppExit}}));
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Auto-stopping recording because Zoom meeting ended"_s));

    // recordingDidStop is not called in between, so the monitor is still running and the same
    // recording can be ended a second time, now by a tick.
    ended.clear();
    capture->answer(zoomMeeting(false));
    advance(3.0);
    // For Zoom a single tick without the helper is enough, while Teams needs five ended ticks in a
    // row.
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop}}));
    EXPECT_FALSE(detector->hasRecordingMonitorTimer());
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Meeting ended detected via polling - Zoom"_s));
}

TEST_F(MeetingDetectorTest, aTeamsRecordingStopsAfterFiveEndedTicksFollowingAnActiveMeeting) {
    // Turns off the regular poll, so the captures here are the recording's own. The recording
    // monitor works even with detection switched off.
    settings.enabled = false;
    makeDetector();
    capture->answer(teamsWindows(u"Call with Ana | Microsoft Teams"_s));
    // A Teams recording takes a capture as it starts, without waiting for the first tick. The
    // active title must therefore be scripted before this call, and settle() lets that capture
    // finish before the state is read.
    detector->recordingDidStart(MeetingApp::teams, detector->appDetectionState());
    settle();
    ASSERT_TRUE(detector->teamsMeetingEndState());
    EXPECT_TRUE(detector->teamsMeetingEndState()->hasObservedActiveMeeting);

    capture->answer(teamsWindows(u"Meeting ended | Microsoft Teams"_s));
    // Stops at four, one short of the five that end the recording, so that the inconclusive tick
    // can show whether it resets the count.
    for (int tick = 1; tick <= 4; ++tick) {
        advance(3.0);
        EXPECT_EQ(detector->teamsMeetingEndState()->consecutiveEndedPolls, tick);
    }
    // An inconclusive tick starts the count again.
    capture->answer(teamsWindows(u"Chat | Microsoft Teams"_s));
    advance(3.0);
    EXPECT_EQ(detector->teamsMeetingEndState()->consecutiveEndedPolls, 0);
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Teams end check evidence=inconclusive endedPolls=0/5"_s));

    capture->answer(teamsWindows(u"Meeting ended | Microsoft Teams"_s));
    // Had the count not gone back to zero, the first of these ticks would make 4 + 1 = 5 and end
    // the recording. Four ticks from zero leave it running, and the next one ends it.
    for (int tick = 1; tick <= 4; ++tick)
        advance(3.0);
    EXPECT_TRUE(ended.isEmpty());
    advance(3.0);
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::teams, MeetingStopTrigger::pollingAutoStop}}));
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Teams end check evidence=endedMeeting endedPolls=5/5"_s));
}

TEST_F(MeetingDetectorTest, aTeamsRecordingWhoseTitlesNeverShowedAMeetingIsNotStoppedByThem) {
    settings.enabled = false;
    makeDetector();
    capture->answer(teamsWindows(u"Meeting ended | Microsoft Teams"_s));
    detector->recordingDidStart(MeetingApp::teams, detector->appDetectionState());
    settle();
    // Eight ticks are more than the five that would end a recording. The count stays at zero,
    // because ended titles are not counted until an active meeting has been seen.
    for (int tick = 0; tick < 8; ++tick)
        advance(3.0);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_FALSE(detector->teamsMeetingEndState()->hasObservedActiveMeeting);
    EXPECT_EQ(detector->teamsMeetingEndState()->consecutiveEndedPolls, 0);

    workspace.terminate(application(u"com.microsoft.teams"_s, u"Microsoft Teams"_s));
    settle();
    // Detection is off, so nobody listens to the workspace.
    EXPECT_TRUE(ended.isEmpty());
    // Calling the handler directly shows that the app's exit ends the recording whatever its
    // titles have told. The exit above had no effect only because the detector was not subscribed
    // to the workspace.
    detector->appDidTerminate(application(u"com.microsoft.teams"_s, u"Microsoft Teams"_s));
    settle();
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::teams, MeetingStopTrigger::meetingAppExit}}));
}

TEST_F(MeetingDetectorTest, anotherKnownAppDuringARecordingIsReportedAndTheMonitorEndsWithoutAStop) {
    makeDetector();
    capture->answer(zoomMeeting(true));
    detector->recordingDidStart(MeetingApp::zoom, detector->appDetectionState());
    MeetingEvidenceSnapshot teams = teamsWindows(u"Call with Ana | Microsoft Teams"_s);
    // Polling a Teams meeting during the Zoom recording moves the state from recording Zoom to an
    // active Teams meeting, which decides what the next monitor tick does.
    detector->pollMeetingState(teams);
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::teams});
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::meetingActive(MeetingApp::teams));

    // This snapshot would normally end a Zoom recording with pollingAutoStop. As the state now
    // names Teams, the tick drops the monitor's timer and reports no end.
    capture->answer(zoomMeeting(false));
    advance(3.0);
    EXPECT_FALSE(detector->hasRecordingMonitorTimer());
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(MeetingDetectorTest, theRecordedBrowserOrGenericAppQuittingEndsTheMeeting) {
    makeDetector();
    MeetingEvidenceSnapshot meet;
    meet.runningBundleIDs = {u"com.google.Chrome"_s};
    meet.runningBrowserNamesByBundleIdentifier = {{u"com.google.Chrome"_s, u"Google Chrome"_s}};
    meet.onScreenWindows = {window(u"Google Chrome"_s, u"Meet - abc-defg-hij"_s)};
    // The poll must come before recordingDidStart: it finds the browser that holds the meeting,
    // and the recording then takes that browser's bundle ID as its source.
    detector->pollMeetingState(meet);
    detector->recordingDidStart(MeetingApp::googleMeet, detector->appDetectionState());
    EXPECT_EQ(detector->recordingSourceBundleIDs(), QSet<QString>{u"com.google.Chrome"_s});
    workspace.terminate(application(u"com.google.Chrome"_s, u"Google Chrome"_s));
    settle();
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::googleMeet, MeetingStopTrigger::meetingAppExit}}));
    // onMeetingEnded only reports the end; the state leaves recording once this is called.
    // Detection is on, so it returns to monitoring.
    detector->recordingDidStop();
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::monitoring());
    EXPECT_EQ(detector->appDetectionState().otherAppName, QString());

    ended.clear();
    detector->handleGenericDetection(u"Slack"_s, u"com.tinyspeck.slackmacgap"_s, false);
    detector->recordingDidStart(MeetingApp::other, detector->appDetectionState());
    workspace.terminate(application(u"com.tinyspeck.slackmacgap"_s, u"Slack"_s));
    settle();
    EXPECT_EQ(ended, (QList<Ended>{{MeetingApp::other, MeetingStopTrigger::meetingAppExit}}));
}

TEST_F(MeetingDetectorTest, aStoppedRecordingClearsWhatItsDetectionLeftButKeepsThePromptedKeys) {
    makeDetector();
    detector->handleGenericDetection(u"Slack"_s, u"com.tinyspeck.slackmacgap"_s, true);
    detector->recordingDidStart(MeetingApp::other, detector->appDetectionState());
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::recording(MeetingApp::other));
    detector->recordingDidStop();
    const MeetingAppDetectionState& shared = detector->appDetectionState();
    EXPECT_EQ(shared.otherAppName, QString());
    EXPECT_FALSE(shared.genericIsVideoSite);
    EXPECT_EQ(shared.lastGenericBundleIdentifier, std::nullopt);
    EXPECT_TRUE(detector->recordingSourceBundleIDs().isEmpty());
    // A generic app's key is its bundle ID behind a "generic:" prefix. It outlives the recording,
    // while the app's name and last bundle identifier are cleared.
    EXPECT_TRUE(detector->promptedMeetingSessions().contains(u"generic:com.tinyspeck.slackmacgap"_s));
    EXPECT_EQ(detector->detectedApp(), MeetingApp::other);

    // Clearing works per app: dropping Zoom's session leaves the generic app's key in the set.
    detector->clearPromptedSession(MeetingApp::zoom);
    EXPECT_TRUE(detector->promptedMeetingSessions().contains(u"generic:com.tinyspeck.slackmacgap"_s));
}

TEST_F(MeetingDetectorTest, aMonitorTickWhileItsCaptureRunsIsSkippedAndAFailedCaptureKeepsRecording) {
    // With detection on, the check at the start would also enter a capture, and the count of one
    // awaited below would no longer mean the monitor's first tick.
    settings.enabled = false;
    makeDetector();
    capture->answer(zoomMeeting(true));
    // Closed before the recording starts, so the first tick's capture is held on the worker.
    capture->close();
    detector->recordingDidStart(MeetingApp::zoom, detector->appDetectionState());
    // The clock is moved directly here, not through advance(), whose settle() waits for every
    // entered capture to return and would fail while the script is closed.
    clock.advance(3.0);
    ASSERT_TRUE(spinUntil([this] { return capture->entered() == 1; }));
    clock.advance(3.0);
    ASSERT_TRUE(spinUntil([this] { return detector->skippedRecordingChecks() == 1; }));
    EXPECT_TRUE(log.contains(
        u"[MeetingDetector] recording check skipped: previous capture still running (skipped total=1)"_s));

    // The first capture hangs past its 15-s time-out.
    clock.advance(12.0);
    // The capture was requested at 3 s and the clock now stands at 3 + 3 + 12 = 18 s, exactly its
    // 15-s time-out. The count is a lower bound, as a later tick can fail too while the queue is
    // stuck.
    ASSERT_TRUE(spinUntil([this] { return detector->failedEvidenceCaptures() >= 1; }));
    // A capture that gives no snapshot is not taken as the end of the meeting: the recording goes
    // on and its monitor keeps ticking.
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(detector->hasRecordingMonitorTimer());
    // Lets the abandoned capture return, which frees the collector's queue.
    capture->open();
    ASSERT_TRUE(spinUntil([this] { return !collector->queueStuckSince(); }));
}

} // namespace
} // namespace meeting_detector_test
