/*
 * Drives the coordinator through the ways a meeting can start and end: a detection, the prompt's
 * button, a direct start or stop, and a meeting end reported by the detector. The fakes stand in
 * for capture, detector and prompt, and the tests read back their counters, the log, the journal
 * and the manifest. Starts and stops finish later on the event loop, so a test spins until the
 * state it needs is reached, or runs the posted tasks to show that nothing happened. The start and
 * stop holds park the capture halfway, which lets a second request arrive at a known moment.
 */
#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "core/Redaction.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "support/LogCapture.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class DetectionOutcome { prompt, automaticStart };

// Only the start of the line is compared, so the tests do not fix how the detected app is written
// after it.
const QString kDetectedPrefix = u"[MeetingCoordinator] Meeting detected: "_s;

} // namespace

class MeetingCoordinatorEntryPoints : public MeetingCoordinatorFixture {
protected:
    // The base class has already built the coordinator when this body runs, so it can be
    // configured before a test fires the first detection.
    MeetingCoordinatorEntryPoints() { coordinator->configure(); }
};

// Whether a detection records at once or asks first, and the one line that
// says why.
TEST_F(MeetingCoordinatorEntryPoints, detectionRecordsAtOnceOnlyForAKnownAppInAutomaticModeWhenNothingElseRecords) {
    struct Case {
        const char* name;
        MeetingRecordingMode mode;
        MeetingApp app;
        bool suppressed;
        bool anotherRecording;
        DetectionOutcome expected;
        // An empty line means that no auto-record line may follow the detection line; a filled one
        // must equal the second coordinator line exactly.
        QString line;
    };
    const Case cases[] = {
        {"ask first", MeetingRecordingMode::askFirst, MeetingApp::zoom, false, false, DetectionOutcome::prompt, {}},
        {"manual", MeetingRecordingMode::manual, MeetingApp::teams, false, false, DetectionOutcome::prompt, {}},
        {"suppressed", MeetingRecordingMode::automatic, MeetingApp::teams, true, false, DetectionOutcome::prompt,
         u"[MeetingCoordinator] Auto-record suppressed for Microsoft Teams — user stopped this meeting"_s},
        {"heuristic", MeetingRecordingMode::automatic, MeetingApp::other, false, false, DetectionOutcome::prompt,
         u"[MeetingCoordinator] Auto-record on, but "_s + textLengthAndHash(u"Slack"_s) +
             u" came from heuristic detection — prompting instead"_s},
        {"dictation runs", MeetingRecordingMode::automatic, MeetingApp::zoom, false, true, DetectionOutcome::prompt,
         u"[MeetingCoordinator] Auto-record skipped — another recording is already active; prompting instead"_s},
        {"automatic", MeetingRecordingMode::automatic, MeetingApp::googleMeet, false, false, DetectionOutcome::automaticStart,
         u"[MeetingCoordinator] Auto-record enabled — starting without prompt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.mode = c.mode;
        appState.recording = c.anotherRecording;
        detector.state.otherAppName = u"Slack"_s;
        prompt.prompts.clear();
        // Counted before the set-up recording below, so the check for a prompt has to take that
        // one off again. In the suppressed case the count goes from 0 to 1 and 1 - 0 - 1 leaves 0
        // starts by the detection; in the automatic case it goes from 1 to 2, which leaves 1.
        const int startsBefore = capture.starts;
        // Suppression is brought about by a real user stop rather than set by hand. The session
        // must be over before the detection, or the coordinator would still be busy with it.
        if (c.suppressed) {
            startRecording(c.app);
            coordinator->stopMeeting(MeetingStopTrigger::menuBar);
            ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
            detector.state.otherAppName = u"Slack"_s;
        }
        // Created after the set-up recording, so that recording's own lines cannot be taken for
        // the detection's.
        LogCapture log;
        detector.detect(c.app);
        // An automatic start can be waited for, but a start that must not come cannot. The prompt
        // cases therefore run the queued tasks, which gives a wrongly queued start its chance to
        // show up in the counter.
        if (c.expected == DetectionOutcome::automaticStart)
            ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording(); }));
        else
            runPostedTasks();

        // Other components may log too, so only the coordinator's lines are kept. Taking the
        // detection line off the front leaves the reason, if there is one, at index 0.
        QStringList lines = log.lines().filter(u"[MeetingCoordinator] "_s);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.takeFirst().startsWith(kDetectedPrefix));
        // With no line left, value(0) yields an empty string, so a missing reason fails the
        // comparison instead of reading past the end of the list.
        if (c.line.isEmpty())
            EXPECT_TRUE(lines.isEmpty() || !lines.first().contains(u"Auto-record"_s)) << lines.join(u'\n').toStdString();
        else
            EXPECT_EQ(lines.value(0), c.line);
        if (c.expected == DetectionOutcome::prompt) {
            EXPECT_EQ(prompt.prompts, QList<MeetingApp>{c.app});
            EXPECT_EQ(capture.starts - startsBefore - (c.suppressed ? 1 : 0), 0);
        } else {
            EXPECT_TRUE(prompt.prompts.isEmpty());
            EXPECT_EQ(capture.starts - startsBefore, 1);
            EXPECT_EQ(defaults.stringValue(QString::fromLatin1(SupportBreadcrumbs::kLastRecordingTriggerKey)),
                      u"meeting-automatic"_s);
            // This trigger leaves no suppression behind, and the wait ends the session before the
            // detector reports the meeting's end.
            coordinator->stopMeeting(MeetingStopTrigger::other);
            ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
        }
        // Each case starts from no suppression.
        detector.end(c.app, MeetingStopTrigger::meetingAppExit);
    }
}

// The prompt's record button starts a manual meeting of the prompted app.
TEST_F(MeetingCoordinatorEntryPoints, thePromptsRecordButtonStartsAManualMeeting) {
    detector.detect(MeetingApp::zoom);
    // The button's callback is called on the next line, so the test has to end here if the
    // detection did not set one.
    ASSERT_TRUE(prompt.record);
    prompt.record();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording(); }));
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::zoom);
    // A detection led to this recording, yet it counts as manual because a person confirmed it;
    // the stored trigger below says the same.
    EXPECT_FALSE(coordinator->currentSessionAutoStarted());
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(SupportBreadcrumbs::kLastRecordingTriggerKey)),
              u"meeting-manual"_s);
}

// Only the stops a person asked for keep the app's next meeting from
// recording by itself.
TEST_F(MeetingCoordinatorEntryPoints, onlyUserStopsSuppressAutomaticRecording) {
    struct Case {
        MeetingStopTrigger trigger;
        bool suppresses;
    };
    // The first five triggers come from a person and suppress; the remaining six come from the
    // app, the system or a limit and do not.
    const Case cases[] = {
        {MeetingStopTrigger::userButton, true},       {MeetingStopTrigger::menuBar, true},
        {MeetingStopTrigger::shortcut, true},         {MeetingStopTrigger::localAPI, true},
        {MeetingStopTrigger::shortcuts, true},        {MeetingStopTrigger::meetingAppExit, false},
        {MeetingStopTrigger::pollingAutoStop, false}, {MeetingStopTrigger::captureInterruption, false},
        {MeetingStopTrigger::maxDuration, false},     {MeetingStopTrigger::appQuit, false},
        {MeetingStopTrigger::other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.trigger).toStdString());
        startRecording(MeetingApp::teams);
        LogCapture log;
        coordinator->stopMeeting(c.trigger);
        // Checked before any wait: the suppression and its log line must be there when stopMeeting
        // returns, not only once the session has ended.
        EXPECT_EQ(coordinator->autoRecordSuppressedApps().contains(u"com.microsoft.teams2"_s), c.suppresses);
        EXPECT_EQ(log.contains(
                      u"[MeetingCoordinator] User stopped Microsoft Teams — auto-record suppressed for this meeting"_s),
                  c.suppresses);
        ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
        // A new session's journal records the trigger of its own first stop.
        detector.end(MeetingApp::teams, MeetingStopTrigger::meetingAppExit);
        // The end of the meeting lifts the suppression at once, so each round begins with an empty
        // set.
        EXPECT_TRUE(coordinator->autoRecordSuppressedApps().isEmpty());
    }
}

TEST_F(MeetingCoordinatorEntryPoints, theFirstStopTriggerOfASessionIsKept) {
    startRecording();
    // The folder is taken while the session is active, because folder() gives an empty string once
    // there is no active meeting.
    const QString session = folder();
    // Holding the capture's stop keeps the first stop unfinished, so the second one meets a
    // session that is still stopping.
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::captureInterruption);
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    EXPECT_EQ(coordinator->pendingStopTrigger(), MeetingStopTrigger::captureInterruption);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    // The second request neither stops the capture again nor replaces the trigger in the journal,
    // and the pending trigger is cleared with the session.
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(journalOnDisk(session).stopTrigger, MeetingStopTrigger::captureInterruption);
    EXPECT_EQ(coordinator->pendingStopTrigger(), std::nullopt);
}

// A stop that finds the start still running must not end the session the
// start is building: the start serves it once its capture runs, so the
// capture it started is stopped and nothing keeps recording, nor is kept.
TEST_F(MeetingCoordinatorEntryPoints, aStopDuringTheCaptureStartIsServedOnceTheCaptureRuns) {
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::zoom, false);
    // From here the start is parked inside the capture: the session folder and its journal exist,
    // but nothing records yet.
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    const QString session = folder();
    ASSERT_FALSE(session.isEmpty());

    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    EXPECT_TRUE(coordinator->stopRequestedWhileStarting());
    // Suppression also works while the app is still starting.
    EXPECT_TRUE(coordinator->autoRecordSuppressedApps().contains(u"us.zoom.xos"_s));
    coordinator->stopMeeting(MeetingStopTrigger::menuBar);
    // Gives a stop that was wrongly passed on the chance to run. The journal must still say
    // preparing, since the session belongs to the start until the capture runs.
    runPostedTasks();
    EXPECT_EQ(capture.stops, 0);
    EXPECT_EQ(journalOnDisk(session).lifecycle, MeetingSessionJournal::Lifecycle::preparing);

    LogCapture log;
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_TRUE(log.contains(
        u"[MeetingCoordinator] Capture started after meeting ended — stopping it; nothing was recorded"_s));
    // Two stops were requested, but the capture it started is stopped once.
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_FALSE(coordinator->stopRequestedWhileStarting());
    // Both counters must return to zero, as the fixture's drain waits for exactly that before the
    // coordinator is destroyed.
    EXPECT_EQ(coordinator->startStopActivity().starts(), 0);
    EXPECT_EQ(coordinator->startStopActivity().stops(), 0);
    EXPECT_FALSE(QFileInfo::exists(session));
}

TEST_F(MeetingCoordinatorEntryPoints, aMeetingEndStopsOnlyTheRecordedAppButAlwaysLiftsItsSuppression) {
    startRecording(MeetingApp::zoom);
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    startRecording(MeetingApp::teams);
    // Starting a meeting in another app must not lift Zoom's suppression, or the check after
    // Zoom's end would prove nothing.
    ASSERT_TRUE(coordinator->autoRecordSuppressedApps().contains(u"us.zoom.xos"_s));

    detector.end(MeetingApp::zoom, MeetingStopTrigger::meetingAppExit);
    runPostedTasks();
    EXPECT_TRUE(coordinator->isRecording());
    // The one stop counted here is the user's stop of the first Zoom recording; the end of Zoom's
    // meeting added none while Teams records.
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->autoRecordSuppressedApps().contains(u"us.zoom.xos"_s));
    EXPECT_EQ(detector.clearedPromptedSessions, QList<MeetingApp>{MeetingApp::zoom});

    LogCapture log;
    detector.end(MeetingApp::teams, MeetingStopTrigger::pollingAutoStop);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Meeting ended, auto-stopping recording for Microsoft Teams"_s));
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(capture.stops, 2);
    // Teams was stopped by polling, not by a person, so it leaves no suppression, and Zoom's was
    // lifted earlier.
    EXPECT_TRUE(coordinator->autoRecordSuppressedApps().isEmpty());
}

TEST_F(MeetingCoordinatorEntryPoints, aMeetingEndDuringItsStartKeepsAnEarlierTrigger) {
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::googleMeet, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    coordinator->stopMeeting(MeetingStopTrigger::localAPI);
    LogCapture log;
    // The end arrives with a trigger of its own while a stop is already pending. It is logged, but
    // the earlier localAPI trigger stays and the capture is still stopped just once.
    detector.end(MeetingApp::googleMeet, MeetingStopTrigger::meetingAppExit);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Meeting ended while capture was starting"_s));
    EXPECT_TRUE(coordinator->stopRequestedWhileStarting());
    EXPECT_EQ(coordinator->pendingStopTrigger(), MeetingStopTrigger::localAPI);
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(capture.stops, 1);
}

TEST_F(MeetingCoordinatorEntryPoints, aSecondStartWhileOneRunsIsIgnored) {
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    LogCapture log;
    coordinator->startMeeting(MeetingApp::teams, false);
    // The refusal is logged from a queued task, so the test has to wait for the line before it
    // looks at the state.
    ASSERT_TRUE(spinUntil([&] { return log.contains(u"[MeetingCoordinator] Start already in progress, ignoring"_s); }));
    EXPECT_EQ(coordinator->startingMeetingApp(), MeetingApp::zoom);
    // The refused start no longer counts; the one left is the Zoom start parked in the capture.
    EXPECT_EQ(coordinator->startStopActivity().starts(), 1);
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isStartingMeeting(); }));
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::zoom);
}

TEST_F(MeetingCoordinatorEntryPoints, markersNeedARecordingAndAreTakenBackWhenTheManifestCannotBeSaved) {
    LogCapture log;
    EXPECT_FALSE(coordinator->addMarker());
    EXPECT_TRUE(log.lines().filter(u"[MeetingCoordinator]"_s).isEmpty());

    startRecording();
    // 65.4 seconds is logged in whole seconds as 01:05, while the saved marker keeps the fraction.
    capture.duration = 65.4;
    ASSERT_TRUE(coordinator->addMarker());
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Marker added at 01:05"_s));
    const MeetingTranscript saved = manifestOnDisk(folder());
    ASSERT_EQ(saved.markers.size(), 1);
    EXPECT_EQ(saved.markers.front().timestamp, 65.4);
    EXPECT_EQ(saved.markers.front().title, std::nullopt);

    capture.duration = std::nan("");
    // The marker's save fails once, so the list in memory must go back to what the file holds. The
    // next call finds the counter used up and succeeds.
    store.failingManifestSaves = 1;
    EXPECT_FALSE(coordinator->addMarker());
    EXPECT_EQ(coordinator->activeTranscript()->markers, saved.markers);
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to persist marker: "_s), 1);

    // A capture time that is no number is stored at the start.
    ASSERT_TRUE(coordinator->addMarker());
    const MeetingTranscript withTwo = manifestOnDisk(folder());
    ASSERT_EQ(withTwo.markers.size(), 2);
    // The second marker was added last but is read back first: its time 0.0 sorts ahead of 65.4.
    EXPECT_EQ(withTwo.markers.front().timestamp, 0.0);
}
