// The recording indicator on fakes: when it shows, what it is given and what
// its buttons do, its refresh on the fake timers, its hiding, the
// microphone-only dismissal, and its hand-offs with the live panel.
#include "MeetingCoordinatorFixture.h"

#include "meeting/capture/MeetingCaptureErrors.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds to the shared fixture a way to start a meeting automatically, a way to end one between
// table rows, and a look at what the indicator was last given. The tests set a setting or a fake's
// answer first, act on the coordinator, and then read what the fake panels have noted.
class MeetingRecordingIndicator : public MeetingCoordinatorFixture {
protected:
    // Waits for both conditions, because recording being on does not by itself say that the start
    // has finished. A failed ASSERT leaves only this helper, so the calling test still goes on
    // after it.
    void startAutomatic(MeetingApp app = MeetingApp::zoom) {
        coordinator->startMeeting(app, true);
        ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    }
    // Runs the stop as a task of its own instead of through a button or stopMeeting, so a table
    // row can end its meeting and the next row can start from a coordinator that no longer
    // records.
    void stopAndWait() {
        capture.stopResult.reset();
        runTask(coordinator->stopRecording());
        ASSERT_FALSE(coordinator->isRecording());
    }
    // Needs at least one show, since back() on an empty list is undefined. The reference points
    // into the list, so a test that uses the content after the coordinator is gone takes a copy.
    const MeetingRecordingIndicatorContent& lastShown() const { return panels.indicatorShows.back(); }
};

TEST_F(MeetingRecordingIndicator, showsByTheHideSettingTheStartKindAndTheLivePanel) {
    // The first four flags are the row's input: two settings, the kind of start and the argument
    // of the show call. The last two are what must come out of it.
    struct Case {
        const char* name;
        bool hide;
        bool automatic;
        bool livePanel;
        bool forcedByWarning;
        bool shown;
        bool markedForced;
    };
    // Two pairs of rows carry the rule. With hiding on, an automatic meeting is shown without the
    // panel but not with it. A warning shows the indicator in both of its rows, yet only the row
    // with hiding on is marked as forced, because with hiding off there was no choice to override.
    const Case cases[] = {
        {"shown by default", false, false, false, false, true, false},
        {"hidden for a manual meeting", true, false, false, false, false, false},
        {"hidden for a manual meeting with the panel", true, false, true, false, false, false},
        {"a warning overrides the choice", true, false, false, true, true, true},
        {"an automatic meeting without the panel", true, true, false, false, true, false},
        {"an automatic meeting with the panel", true, true, true, false, false, false},
        {"a warning with the indicator on marks nothing", false, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings go back to off before the start, as the row before may have left them on.
        // The row's own values are set only once the meeting records, so they bear on the explicit
        // show call and not on the start.
        settings.hideIndicator = false;
        settings.showPanel = false;
        if (c.automatic)
            startAutomatic();
        else
            startRecording();
        // The start has already shown the indicator, as hiding is off. Taking it down and emptying
        // the list makes the size below count the explicit call alone.
        coordinator->hideRecordingIndicator();
        panels.indicatorShows.clear();

        settings.hideIndicator = c.hide;
        settings.showPanel = c.livePanel;
        coordinator->showRecordingIndicator(c.forcedByWarning);
        EXPECT_EQ(panels.indicatorShows.size(), c.shown ? 1 : 0);
        EXPECT_EQ(panels.indicatorShown, c.shown);
        // The refresh timer lives and dies with the window: a show that is turned down must not
        // leave a timer running either.
        EXPECT_EQ(coordinator->hasRecordingUpdateTimer(), c.shown);
        EXPECT_EQ(coordinator->captureHealthForcedIndicator(), c.markedForced);
        stopAndWait();
        // The stop has to take down the window and its timer in the rows that showed one. In the
        // others this checks that the stop brings nothing up.
        EXPECT_FALSE(panels.indicatorShown);
        EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
    }
}

// The start decides on its own: an automatic recording without the live
// panel gets the indicator although the user hides it.
TEST_F(MeetingRecordingIndicator, anAutomaticStartWithoutThePanelShowsItDespiteTheHideSetting) {
    settings.hideIndicator = true;
    startAutomatic(MeetingApp::teams);
    ASSERT_EQ(panels.indicatorShows.size(), 1);
    EXPECT_EQ(lastShown().app, MeetingApp::teams);
    // The hide setting was overridden by the kind of start and not by a warning, so the forced
    // mark stays off.
    EXPECT_FALSE(coordinator->captureHealthForcedIndicator());
}

TEST_F(MeetingRecordingIndicator, itsContentIsTheRecordingAndItsButtonsReachTheCoordinator) {
    // Without system audio the content carries a warning from the first show, and a dismiss
    // action, which a full capture does not get.
    capture.systemUnavailable = true;
    startRecording(MeetingApp::googleMeet);
    ASSERT_EQ(panels.indicatorShows.size(), 1);
    // A copy keeps the three actions usable whatever the fake panels do with their list
    // afterwards.
    const MeetingRecordingIndicatorContent content = lastShown();
    EXPECT_EQ(content.app, MeetingApp::googleMeet);
    // The fake capture has not reported a duration yet, so the count starts at zero.
    EXPECT_EQ(content.duration, 0.0);
    EXPECT_EQ(content.warning, u"System audio unavailable: recording the microphone only"_s);
    EXPECT_EQ(content.captureManager, &capture);
    ASSERT_TRUE(content.onAddMarker);
    ASSERT_TRUE(content.onStop);
    ASSERT_TRUE(content.onDismiss);

    content.onAddMarker();
    // The marker is read back from the manifest on disk, which shows that the action wrote it
    // through and did not only change the state in memory.
    EXPECT_EQ(manifestOnDisk(folder()).markers.size(), 1);

    // The folder is noted while the meeting still runs, because the journal is read after the
    // session has ended.
    const QString session = folder();
    content.onStop();
    // The stop action returns before the session is finished, so the journal is read only once the
    // coordinator is no longer busy.
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(journalOnDisk(session).stopTrigger, MeetingStopTrigger::userButton);
}

TEST_F(MeetingRecordingIndicator, aCaptureWithSystemAudioOffersNoDismissAndAMissingAppIsZoom) {
    startRecording();
    ASSERT_EQ(panels.indicatorShows.size(), 1);
    // The action is left empty, which is how the window learns that there is nothing to dismiss.
    EXPECT_FALSE(lastShown().onDismiss);
    coordinator->hideRecordingIndicator();

    // A capture error clears the app; an indicator shown after that names
    // the first app.
    coordinator->handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::processNotFound, u"zoom.us"_s));
    coordinator->showRecordingIndicator(true);
    EXPECT_EQ(lastShown().app, MeetingApp::zoom);
    // Hiding also ends the refresh timer that the show started.
    coordinator->hideRecordingIndicator();
}

TEST_F(MeetingRecordingIndicator, itsButtonsDoNothingOnceTheCoordinatorIsGone) {
    // Needed so that the dismiss action is set at all; with system audio present it would be empty
    // and could not be called below.
    capture.systemUnavailable = true;
    startRecording();
    const MeetingRecordingIndicatorContent content = lastShown();
    const QString session = folder();
    capture.stopResult.reset();
    runTask(coordinator->stopRecording());
    // The actions in the copied content now outlive the coordinator they were made by. Each has to
    // notice that and return, without touching it and without a log line.
    coordinator.reset();
    LogCapture log;
    content.onAddMarker();
    content.onStop();
    content.onDismiss();
    EXPECT_TRUE(log.lines().isEmpty());
    // The fixture's teardown reads a coordinator.
    coordinator = std::make_unique<MeetingCoordinator>(services(appState, clock));
}

TEST_F(MeetingRecordingIndicator, refreshesEverySecondWithTheCurrentDurationAndWarning) {
    startRecording();
    ASSERT_TRUE(panels.indicatorShown);
    // One millisecond short of the interval, so nothing has been sent yet. The two steps of 0.999
    // and 0.001 make up the first full second.
    clock.advance(0.999);
    EXPECT_TRUE(panels.indicatorUpdates.isEmpty());
    // Duration and warning change after the show and before the tick. The update must carry 12.5
    // and the new text, so the values are read when the timer fires and not when it is set.
    Q_EMIT capture.capturedDurationChanged(12.5);
    capture.onCaptureWarning(u"Microphone switched"_s);
    clock.advance(0.001);
    ASSERT_EQ(panels.indicatorUpdates.size(), 1);
    EXPECT_EQ(panels.indicatorUpdates.back().duration, 12.5);
    EXPECT_EQ(panels.indicatorUpdates.back().warning, u"Microphone switched"_s);
    // Two more seconds give two more updates, three in all.
    clock.advance(2.0);
    EXPECT_EQ(panels.indicatorUpdates.size(), 3);

    // A window closed from elsewhere ends the timer at its next tick.
    panels.closeRecordingIndicator();
    // This tick finds the window closed: it sends no update, so the count stays at three, and it
    // ends the timer.
    clock.advance(1.0);
    EXPECT_EQ(panels.indicatorUpdates.size(), 3);
    EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
}

TEST_F(MeetingRecordingIndicator, theRefreshEndsItselfOnceRecordingStops) {
    startRecording();
    ASSERT_TRUE(coordinator->hasRecordingUpdateTimer());
    // A capture error clears the recording but leaves the window to the
    // timer, which finds nothing more to show.
    coordinator->handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::processNotFound, u"zoom.us"_s));
    // The first tick after the error sees that nothing records and stops the timer without sending
    // an update.
    clock.advance(1.0);
    EXPECT_TRUE(panels.indicatorUpdates.isEmpty());
    EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
}

TEST_F(MeetingRecordingIndicator, hidingStopsTheRefreshClearsTheWarningAndLogsOnce) {
    startRecording();
    capture.onCaptureWarning(u"Microphone switched"_s);
    LogCapture log;
    coordinator->hideRecordingIndicator();
    EXPECT_FALSE(panels.indicatorShown);
    EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
    // Hiding drops the warning too, so a later show does not bring back an old message. Reopening
    // the live panel takes the indicator down as well but keeps the warning.
    EXPECT_EQ(coordinator->captureWarningMessage(), std::nullopt);
    // A second hide finds nothing to take down and must stay silent, which is why the count below
    // is still one.
    coordinator->hideRecordingIndicator();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Hiding recording indicator"_s), 1);
    // Long enough for three refreshes if the timer had survived.
    clock.advance(3.0);
    EXPECT_TRUE(panels.indicatorUpdates.isEmpty());

    // The quit's close takes the timer down with the window.
    coordinator->showRecordingIndicator(false);
    ASSERT_TRUE(coordinator->hasRecordingUpdateTimer());
    coordinator->closeRecordingIndicatorWindow();
    EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
}

TEST_F(MeetingRecordingIndicator, dismissingTheMicrophoneOnlyWarningKeepsItDownForTheMeeting) {
    // With hiding on and the panel in use, a manual meeting gets an indicator only when a warning
    // forces it, so each show counted below has a warning behind it.
    settings.hideIndicator = true;
    settings.showPanel = true;
    capture.systemUnavailable = true;
    startRecording();
    // The panel is up, so the indicator waits for it to close.
    ASSERT_TRUE(panel.isPanelVisible());
    EXPECT_TRUE(panels.indicatorShows.isEmpty());
    // Closing the panel during a recording makes the coordinator decide anew. The missing system
    // audio counts as a warning, so the indicator comes up and is marked as forced.
    panel.close();
    ASSERT_EQ(panels.indicatorShows.size(), 1);
    EXPECT_TRUE(coordinator->captureHealthForcedIndicator());
    ASSERT_TRUE(lastShown().onDismiss);

    LogCapture log;
    lastShown().onDismiss();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Mic-only warning indicator dismissed by user"_s), 1);
    // The dismissal is kept as a flag for the session, apart from the window, because the next
    // close of the panel has to know about it.
    EXPECT_TRUE(coordinator->systemAudioWarningDismissedThisSession());
    EXPECT_FALSE(panels.indicatorShown);

    // Back and closed again: the missing system audio alone no longer
    // overrides the user's choice.
    coordinator->reopenLiveTranscriptPanel();
    // The count stays at one: the same close that brought the indicator up before now leaves it
    // down.
    panel.close();
    EXPECT_EQ(panels.indicatorShows.size(), 1);
    // A health warning still does.
    coordinator->reopenLiveTranscriptPanel();
    capture.health = MeetingCaptureHealthWarning::microphoneSilent;
    panel.close();
    EXPECT_EQ(panels.indicatorShows.size(), 2);
}

TEST_F(MeetingRecordingIndicator, aFailedStartClearsTheRecordingBeforeTheAlert) {
    // The capture layer's appNotFound reaches the user and the log as processNotFound, with the
    // same identifier, as the alert text and the log line below show.
    capture.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::appNotFound, u"us.zoom.xos"_s));
    // The three values start out as the opposite of what is expected, so the checks also fail if
    // the alert callback is never run.
    bool recordingAtAlert = true;
    std::optional<MeetingApp> appAtAlert = MeetingApp::other;
    double durationAtAlert = -1;
    // The state is read inside the alert, because reading it after the start has ended could not
    // tell whether it was cleared before or after the user saw the message.
    panels.onAlert = [&] {
        recordingAtAlert = coordinator->isRecording();
        appAtAlert = coordinator->recordingApp();
        durationAtAlert = coordinator->recordingDuration();
    };
    LogCapture log;
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return !panels.alerts.isEmpty() && !coordinator->isStartingMeeting(); }));
    EXPECT_FALSE(recordingAtAlert);
    EXPECT_EQ(appAtAlert, std::nullopt);
    EXPECT_EQ(durationAtAlert, 0.0);
    EXPECT_EQ(panels.alerts.front(),
              AudioCaptureError::description(AudioCaptureError::Kind::processNotFound, u"us.zoom.xos"_s));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Capture error: process_not_found"_s), 1);
    EXPECT_TRUE(panels.indicatorShows.isEmpty());
    capture.startFailure = nullptr;
}

TEST_F(MeetingRecordingIndicator, theStartUpNoteNamesWhatRecordingNeedsHere) {
    LogCapture log;
    coordinator->logSystemRequirementNote();
    const QStringList lines = log.lines().filter(u"[MeetingCoordinator]"_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(u"monitor source on the default output"_s));
}

// --- Live panel hand-offs --------------------------------------------------------------

TEST_F(MeetingRecordingIndicator, thePanelsButtonsAddAMarkerAndStopTheMeeting) {
    // With the panel in use a manual start shows the panel in place of the indicator.
    settings.showPanel = true;
    startRecording();
    ASSERT_EQ(panel.shownTranscripts.size(), 1);
    EXPECT_EQ(panel.shownTranscripts.front(), coordinator->activeTranscript());
    // No preview belongs to this recording, and the panel is told so with a null pointer.
    EXPECT_EQ(panel.shownPreviews.front(), nullptr);
    EXPECT_TRUE(panels.indicatorShows.isEmpty());
    ASSERT_TRUE(panel.actions.addMarker);
    EXPECT_TRUE(panel.actions.addMarker());
    EXPECT_EQ(manifestOnDisk(folder()).markers.size(), 1);

    const QString session = folder();
    // The actions are copied so that they can be called after the meeting has ended and again
    // after the coordinator is destroyed.
    const MeetingTranscriptPanelActions actions = panel.actions;
    actions.stop();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(journalOnDisk(session).stopTrigger, MeetingStopTrigger::userButton);
    // Nothing records: no marker.
    EXPECT_FALSE(actions.addMarker());
    // Closing the panel after the stop shows no indicator.
    panel.close();
    EXPECT_TRUE(panels.indicatorShows.isEmpty());

    coordinator.reset();
    // With the coordinator gone the marker action still answers, with false, and the stop action
    // does nothing.
    EXPECT_FALSE(actions.addMarker());
    actions.stop();
    coordinator = std::make_unique<MeetingCoordinator>(services(appState, clock));
}

TEST_F(MeetingRecordingIndicator, closingThePanelWhileRecordingBringsTheIndicatorForcedByAWarning) {
    // The first two fields say which warning is present when the panel closes, the last two what
    // the close must lead to.
    struct Case {
        const char* name;
        std::optional<MeetingCaptureHealthWarning> health;
        bool systemUnavailable;
        bool shown;
        bool markedForced;
    };
    const Case cases[] = {
        {"no warning", std::nullopt, false, false, false},
        {"a health warning", MeetingCaptureHealthWarning::systemAudioSilent, false, true, true},
        {"microphone only", std::nullopt, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.hideIndicator = true;
        settings.showPanel = true;
        capture.systemUnavailable = c.systemUnavailable;
        // The health warning is cleared before the start and set only while the panel is up, so it
        // is the close that has to read it.
        capture.health.reset();
        panels.indicatorShows.clear();
        startRecording();
        ASSERT_TRUE(panel.isPanelVisible());
        capture.health = c.health;
        panel.close();
        EXPECT_EQ(panels.indicatorShown, c.shown);
        EXPECT_EQ(coordinator->captureHealthForcedIndicator(), c.markedForced);
        stopAndWait();
    }
}

TEST_F(MeetingRecordingIndicator, thePanelCanBeReopenedOnlyWhileAMeetingRecordsWithoutIt) {
    // Reopening needs a meeting that records, a panel that is not visible and no stop under way.
    // The checks down the test break one of these at a time.
    EXPECT_FALSE(coordinator->canReopenLiveTranscriptPanel());
    settings.showPanel = true;
    startRecording();
    EXPECT_FALSE(coordinator->canReopenLiveTranscriptPanel());
    panel.close();
    EXPECT_TRUE(coordinator->canReopenLiveTranscriptPanel());

    // While the stop runs.
    capture.stopHold.arm();
    capture.stopResult.reset();
    coordinator->stopMeeting(MeetingStopTrigger::menuBar);
    // The stop is now held inside the capture, which keeps the coordinator between recording and
    // stopped for as long as the checks need.
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    EXPECT_FALSE(coordinator->canReopenLiveTranscriptPanel());
    LogCapture log;
    // The call itself has to refuse as well, not only the query: the panel's one show is still
    // that of the start, and nothing is logged.
    coordinator->reopenLiveTranscriptPanel();
    EXPECT_EQ(panel.shownTranscripts.size(), 1);
    EXPECT_TRUE(log.lines().filter(u"Reopening"_s).isEmpty());
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_FALSE(coordinator->canReopenLiveTranscriptPanel());
}

TEST_F(MeetingRecordingIndicator, reopeningThePanelHidesTheIndicatorAndKeepsItsWarning) {
    startRecording();
    ASSERT_TRUE(panels.indicatorShown);
    capture.onCaptureWarning(u"Microphone switched"_s);
    LogCapture log;
    coordinator->reopenLiveTranscriptPanel();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Reopening the live transcript panel (preview=false)"_s), 1);
    ASSERT_EQ(panel.shownTranscripts.size(), 1);
    EXPECT_EQ(panel.shownPreviews.back(), nullptr);
    EXPECT_FALSE(panels.indicatorShown);
    EXPECT_FALSE(coordinator->hasRecordingUpdateTimer());
    // The panel takes over from the indicator with the warning still in force. Going through the
    // plain hide here would have cleared it.
    EXPECT_EQ(coordinator->captureWarningMessage(), u"Microphone switched"_s);

    // Hiding is off in this test, so closing the panel brings the indicator back, with the warning
    // that was kept.
    panel.close();
    ASSERT_TRUE(panels.indicatorShown);
    EXPECT_EQ(lastShown().warning, u"Microphone switched"_s);
}

} // namespace
