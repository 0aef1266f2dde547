// The meeting start on fakes: the model switch and teardown waits and the
// stops that meet them, the session a start lays out, the windows and the
// warning, the failed start's teardown and the Screen Recording branches.
#include "MeetingCoordinatorFixture.h"

#include "fakes/diagnostics/FixedBuildProvenance.h"
#include "fakes/meeting/FakeScreenRecordingPermissionPanels.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/store/MeetingStoredDates.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;

// Answers the preflight and the request from one flag, so a test moves between granted and refused
// by setting a single field. Opening the settings reports failure and does nothing, which keeps a
// test run from touching the desktop.
class StartFlowScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    // Granted by default, so a test that does not care about permissions passes the preflight. The
    // refusal table sets it again for each row before the start.
    bool granted = true;
    bool preflight() const override { return granted; }
    bool request() const override { return granted; }
    bool openSettings() const override { return false; }
};

// The fixture's coordinator, rebuilt over the start's own collaborators
// and configured, so that it reads the app state.
class MeetingStartFlow : public MeetingCoordinatorFixture {
protected:
    // Declared before the coordinator is rebuilt over it.
    FixedBuildProvenance provenance;
    // The order matters. The permission cache is one shared object for the whole process, so an
    // earlier test's state is cleared before a coordinator can read it. The base fixture's
    // coordinator goes before its successor is built over the same fakes, and configure() comes
    // last, once the services are complete.
    MeetingStartFlow() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        coordinator.reset();
        // Filled by position, so the order must match the struct's. The clock takes the last two
        // places, which means one advance of the fake time moves whatever reads either of them.
        // The remaining services are set by name below.
        MeetingCoordinatorServices services{detector,  capture,      settings, prompt,   panel,    panels, store,
                                            pipelines, livePreviews, sleep,    defaults, appState, clock,  clock};
        // These pointers refer to members of this class. They must stay alive as long as a start
        // or stop of the coordinator can still use them, which is why the destructor waits for the
        // running requests.
        services.screenRecordingAccess = &access;
        services.screenCaptureAccess = &preflight;
        services.permissionPanels = &permissionPanels;
        // Fixed texts that the metadata test reads back from the journal: version "2.1" and build
        // "40".
        services.appVersion = u"2.1"_s;
        services.appBuild = u"40"_s;
        services.buildProvenance = &provenance;
        coordinator = std::make_unique<MeetingCoordinator>(services);
        coordinator->configure();
    }
    // A test may end with its start still parked inside the capture, as the one about a second
    // start does. Both holds are therefore released before the wait, since a parked start or stop
    // would keep its count above zero.
    ~MeetingStartFlow() override {
        // The coordinator refers to the members here until its requests end.
        capture.startHold.release();
        capture.stopHold.release();
        spinUntil([&] {
            return coordinator->startStopActivity().starts() == 0 && coordinator->startStopActivity().stops() == 0;
        });
        // The refusal tests leave the shared cache at `denied`, so it is cleared on the way out as
        // well, for tests that use other fixtures in the same process.
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    // Fake time in the 50-ms steps the model switch wait polls in.
    void advance(double seconds) {
        // The tolerance absorbs the rounding of repeated additions: a sum that lands a hair below
        // the target would otherwise give one step too many. An advance of 0.2 makes four steps,
        // at 0, 0.05, 0.10 and 0.15, and an advance of 2.0 makes forty.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock.advance(0.05);
            // The tasks run after each step, not once at the end. A poll woken by its timer has to
            // run and set its next sleep before the clock moves again; one large jump would not
            // give the wait its separate polls.
            runPostedTasks();
        }
    }
    // The session folders under the meetings folder.
    QStringList sessionFolders() const {
        // Walks two levels, day folder and then session folder, and returns paths such as
        // "day/session" relative to the meetings folder. A day folder without sessions adds
        // nothing, so an empty result means that no session is left even if its day folder
        // remains.
        QStringList folders;
        for (const QString& day : QDir(meetings.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& session :
                 QDir(meetings.path() + u'/' + day).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders.append(day + u'/' + session);
        return folders;
    }
    // Asks for both the flag and the count of running starts, so a test goes on only after the
    // start has run out. It says nothing of recording or of stops: a start that succeeded and one
    // that failed both end idle, and callers add the condition they need.
    bool idle() { return !coordinator->isStartingMeeting() && coordinator->startStopActivity().starts() == 0; }
    // A start held inside the capture start, its session prepared.
    void startHeldAtCapture(MeetingApp app = MeetingApp::zoom) {
        // The hold is armed before the start is asked for, so the start cannot slip past it. On
        // return the session's folder and journal exist but the capture has not begun. The
        // assertion below leaves just this helper when it fails, not the test that called it.
        capture.startHold.arm();
        coordinator->startMeeting(app, false);
        ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    }

    // Tests count log lines to tell which branch a start took. Counts add up over a test, so a
    // table of cases either clears the log in each round or expects the sum at the end.
    LogCapture log;
    // Plays the answer given after a refused capture and notes the reason it was asked with, so a
    // test can check both the branch taken and that the question was put once.
    FakeScreenRecordingAccessResolver access;
    StartFlowScreenCaptureAccess preflight;
    FakeScreenRecordingPermissionPanels permissionPanels;
    // Takes the place of the fixture's own preview factory in the services. It keeps what it made,
    // so a test can reach the controller of a given start, and it has a clock of its own, apart
    // from the fixture's.
    FakeMeetingLivePreviewFactory livePreviews;
};

// --- Waits and the stops that meet them ----------------------------------------------

TEST_F(MeetingStartFlow, aStartWaitsForTheModelSwitchAndBeginsOnceItEnds) {
    // A count of switches in flight: above zero the start waits, at zero it goes on. It is set
    // before the start, which looks at it as it begins.
    appState.modelSwitches = 1;
    coordinator->startMeeting(MeetingApp::zoom, false);
    runPostedTasks();
    // Two seconds are forty polls. The single log line expected further down shows that the wait
    // is announced once and not on each poll.
    advance(2.0);
    EXPECT_TRUE(coordinator->isStartingMeeting());
    EXPECT_EQ(capture.starts, 0);
    EXPECT_TRUE(sessionFolders().isEmpty());
    // The app is not published as recording during the wait, so a start that ends here has nothing
    // to take back.
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);

    appState.modelSwitches = 0;
    // One step is one poll, which is enough for the waiting start to see that the switch has
    // ended.
    advance(0.05);
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Waiting for in-flight ASR model switch before starting"_s), 1);
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(sessionFolders().size(), 1);
}

// A stop that comes while the start waits for the switch, by either path,
// ends the start there: nothing is created and no capture runs.
TEST_F(MeetingStartFlow, aStopDuringTheModelSwitchWaitEndsTheStartWithNothingCreated) {
    struct Case {
        const char* name;
        std::function<void(MeetingCoordinator&, FakeMeetingDetector&)> stop;
    };
    const Case cases[] = {
        {"the meeting ended",
         [](MeetingCoordinator&, FakeMeetingDetector& d) {
             // Goes through the detector's hook, the way the end of a detected call arrives, while
             // the other case calls the coordinator directly. The two must lead to the same
             // result.
             d.onMeetingEnded(MeetingApp::zoom, MeetingStopTrigger::meetingAppExit);
         }},
        {"the user stopped",
         [](MeetingCoordinator& c, FakeMeetingDetector&) { c.stopMeeting(MeetingStopTrigger::userButton); }},
    };
    // One coordinator serves both cases in turn, so the checks at the end of a round also protect
    // the next. A stop request left standing would end the following start as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The switch stays in flight through the whole case. The start can therefore end just
        // because of the stop, and not because its wait was over.
        appState.modelSwitches = 1;
        coordinator->startMeeting(MeetingApp::zoom, false);
        runPostedTasks();
        advance(0.2);
        ASSERT_TRUE(coordinator->isStartingMeeting());

        c.stop(*coordinator, detector);
        // The stop does not interrupt the sleep that is running, so one more poll is given for the
        // start to notice the request.
        advance(0.05);
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting ended while waiting for ASR model switch"_s), 1);
        EXPECT_EQ(capture.starts, 0);
        EXPECT_TRUE(sessionFolders().isEmpty());
        EXPECT_FALSE(coordinator->isRecording());
        EXPECT_FALSE(coordinator->stopRequestedWhileStarting());
        // No stop transaction is made, because there was no capture and no session to stop. A stop
        // that arrives later, during the capture start, does leave one.
        EXPECT_EQ(coordinator->stopTransaction(), nullptr);
    }
}

// The coordinator going away cancels the wait's sleep; the start ends
// without touching what is gone.
TEST_F(MeetingStartFlow, aCoordinatorThatGoesCancelsTheModelSwitchWait) {
    appState.modelSwitches = 1;
    coordinator->startMeeting(MeetingApp::zoom, false);
    runPostedTasks();
    advance(0.1);
    ASSERT_TRUE(coordinator->isStartingMeeting());

    coordinator.reset();
    // The cancelled start still has to resume once to leave its wait. Running the tasks after the
    // coordinator is gone is the point of the test: this last stretch may use nothing that
    // belonged to it.
    runPostedTasks();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Start cancelled while waiting for ASR model switch"_s), 1);
    // No timer is left behind, so the sleep was withdrawn rather than left to fire later into a
    // coordinator that no longer exists.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_TRUE(sessionFolders().isEmpty());
    // The fixture ends over a coordinator.
    coordinator = std::make_unique<MeetingCoordinator>(
        MeetingCoordinatorServices{detector, capture, settings, prompt, panel, panels, store, pipelines, livePreviews,
                                   sleep, defaults, appState, clock, clock});
}

// The hold parks the first capture's stop, which keeps the earlier teardown unfinished for as long
// as the test needs. The second start must wait there and create nothing until the release.
TEST_F(MeetingStartFlow, aStartWaitsForTheEarlierMeetingsStopAndThenPreparesItsOwnSession) {
    startRecording();
    // Kept now, because folder() gives the second session's path once the next start has prepared
    // it.
    const QString first = folder();
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));

    coordinator->startMeeting(MeetingApp::teams, false);
    runPostedTasks();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Waiting for previous meeting teardown before starting"_s), 1);
    EXPECT_TRUE(coordinator->isStartingMeeting());
    // The one start and the one folder belong to the first meeting. Numbers that have not moved
    // show that the second start has reached neither its capture nor its own session.
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(sessionFolders().size(), 1);

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(capture.starts, 2);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::teams);
    EXPECT_NE(folder(), first);
    EXPECT_EQ(journalOnDisk(folder()).lifecycle, Journal::Lifecycle::recording);
}

// A stop while the start waits for the earlier teardown is served as soon
// as the wait ends, before anything is prepared.
TEST_F(MeetingStartFlow, aStopDuringTheTeardownWaitEndsTheStartBeforeSetup) {
    startRecording();
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    coordinator->startMeeting(MeetingApp::teams, false);
    runPostedTasks();
    ASSERT_TRUE(coordinator->isStartingMeeting());

    // The second stop in this test. The first belongs to the earlier meeting, which is still in
    // teardown; this one meets a start that is waiting, so it is kept as a request for that start
    // to serve.
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    EXPECT_TRUE(coordinator->stopRequestedWhileStarting());
    capture.stopHold.release();
    // Waits for the stops as well as the start: the earlier meeting's teardown ends on its own,
    // and the checks below need both to be over.
    ASSERT_TRUE(spinUntil([&] { return idle() && coordinator->startStopActivity().stops() == 0; }));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting ended before capture setup began"_s), 1);
    // Still the first meeting's capture. The second start ended before it prepared or captured
    // anything.
    EXPECT_EQ(capture.starts, 1);
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(coordinator->activeSessionJournal(), std::nullopt);
}

// A stop while the capture starts, from any source, lets the capture start
// and then stops it in the same start, so no capture is left running that
// no one would stop. The meeting never recorded: it is never shown or
// published as recording, and its session goes with everything in it, so
// that no recovery makes a note of it.
TEST_F(MeetingStartFlow, aStopDuringTheCaptureStartCallsTheMeetingOffWithNothingLeft) {
    struct Case {
        const char* name;
        std::function<void(MeetingCoordinator&, FakeMeetingDetector&)> stop;
    };
    const Case cases[] = {
        {"the user stopped",
         [](MeetingCoordinator& c, FakeMeetingDetector&) { c.stopMeeting(MeetingStopTrigger::userButton); }},
        {"the meeting ended",
         [](MeetingCoordinator&, FakeMeetingDetector& d) {
             d.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
         }},
        {"the program quits", [](MeetingCoordinator& c, FakeMeetingDetector&) { c.cleanup(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        int recordingChanges = 0;
        // Counts the signal itself and not just the final state, so a meeting that was shown as
        // recording for a moment and then withdrawn would be caught too.
        const QMetaObject::Connection counting = QObject::connect(
            coordinator.get(), &MeetingCoordinator::isRecordingChanged, [&recordingChanges] { ++recordingChanges; });
        // The fakes' counters run on over the cases, so each round compares against the values it
        // began with.
        const int stopsBefore = capture.stops;
        const int detectorStopsBefore = detector.recordingStops;
        startHeldAtCapture();
        const QString session = folder();
        // Read while the start is held, since the journal is gone once the meeting has been called
        // off and there would be nothing to take the identifier from.
        const QUuid sessionID = coordinator->activeSessionJournal()->sessionID;
        c.stop(*coordinator, detector);
        runPostedTasks();
        // The stop must not reach a capture that is still starting. Until the release it is just a
        // request, and the session stays claimed as active so that nothing else treats it as
        // abandoned.
        EXPECT_EQ(capture.stops, stopsBefore);
        EXPECT_TRUE(store.isActiveCaptureSession(sessionID));

        capture.startHold.release();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        // The handler refers to a counter local to this round, so it is disconnected before that
        // counter goes out of scope. The next round uses the same coordinator and would call it
        // otherwise.
        QObject::disconnect(counting);
        EXPECT_EQ(log.count(u"[MeetingCoordinator] Capture started after meeting ended — stopping it; nothing was "
                            u"recorded"_s),
                  1);
        EXPECT_EQ(capture.stops, stopsBefore + 1);
        EXPECT_FALSE(capture.capturing);
        EXPECT_EQ(recordingChanges, 0);
        EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
        EXPECT_EQ(coordinator->lastRecordedNoteID(), std::nullopt);
        // A transaction exists here because a capture had to be stopped, but it has no start time,
        // as the meeting never recorded.
        EXPECT_EQ(coordinator->stopTransaction()->startedAt(), std::nullopt);
        EXPECT_EQ(coordinator->startStopActivity().stops(), 0);
        // The detector is told once that the meeting is over, although it was never published as
        // recording. Each way of stopping must give exactly one such notice.
        EXPECT_EQ(detector.recordingStops, detectorStopsBefore + 1);
        EXPECT_FALSE(panels.indicatorShown);
        EXPECT_TRUE(panel.shownTranscripts.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(session));
        EXPECT_FALSE(store.isActiveCaptureSession(sessionID));
        EXPECT_EQ(coordinator->activeSessionJournal(), std::nullopt);
        EXPECT_EQ(coordinator->activeTranscript(), nullptr);
    }
}

TEST_F(MeetingStartFlow, aSecondStartWhileOneRunsChangesNothing) {
    startHeldAtCapture();
    // The expected value is what the held start alone gives. A refused second start must not raise
    // the count, or idle() would have to wait for a start that never ran.
    const int starts = coordinator->startStopActivity().starts();
    coordinator->startMeeting(MeetingApp::teams, false);
    runPostedTasks();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Start already in progress, ignoring"_s), 1);
    EXPECT_EQ(coordinator->startStopActivity().starts(), starts);
    EXPECT_EQ(coordinator->startingMeetingApp(), MeetingApp::zoom);
}

// A start found already recording (a recording the flags no longer guard)
// ends without touching the app being recorded.
TEST_F(MeetingStartFlow, aStartWhileRecordingLeavesTheRecordedAppAlone) {
    startRecording(MeetingApp::zoom);
    coordinator->startMeeting(MeetingApp::teams, false);
    runPostedTasks();
    // Unlike the test above, no start is in progress here, so the new one runs as far as its own
    // check for a recording. It has to come to an end before the app and the counters are
    // compared.
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Already recording"_s), 1);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::zoom);
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(detector.recordingStarts, QList<MeetingApp>{MeetingApp::zoom});
}

// --- What a start lays out -----------------------------------------------------------

// An `other` app is "Meeting" while detection never named it, and the empty
// name a recording's end leaves until detection names a new one.
TEST_F(MeetingStartFlow, anUnnamedOtherAppIsAMeetingAndThenHasTheEmptyName) {
    startRecording(MeetingApp::other);
    EXPECT_EQ(journalOnDisk(folder()).appName, u"Meeting"_s);
    EXPECT_TRUE(manifestOnDisk(folder()).meetingName.startsWith(u"Meeting - "_s));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Starting recording for Meeting"_s), 1);
    runTask(coordinator->stopRecording());

    // The first recording's end has cleared the name. The session name is built as name, " - " and
    // date, so an empty name leaves a text that begins with " - ".
    startRecording(MeetingApp::other);
    EXPECT_EQ(journalOnDisk(folder()).appName, QString());
    EXPECT_TRUE(manifestOnDisk(folder()).meetingName.startsWith(u" - "_s));
    // The count compares whole lines. The earlier line ending in "Meeting" begins with the same
    // words and would make this two if prefixes were counted.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Starting recording for "_s), 1);
}

TEST_F(MeetingStartFlow, aStartedSessionHoldsItsStartMetadataOnDisk) {
    startHeldAtCapture();
    const QString session = folder();
    const Journal prepared = journalOnDisk(session);
    // The journal is already on disk while the capture has not begun. A start that broke off here
    // would leave a session whose state says how far it had come.
    EXPECT_EQ(prepared.lifecycle, Journal::Lifecycle::preparing);
    EXPECT_EQ(prepared.appVersion, u"2.1"_s);
    EXPECT_EQ(prepared.appBuild, u"40"_s);
    // No build receipt yet: its fields stay absent.
    EXPECT_EQ(prepared.sourceCommit, std::nullopt);
    EXPECT_EQ(prepared.sourceTree, std::nullopt);
    EXPECT_EQ(prepared.trackedSourceDirty, std::nullopt);
    EXPECT_EQ(manifestOnDisk(session).systemAudioURL, std::nullopt);

    // Set while the start is held, since the lead is read after the capture has started. The
    // system stream's 4800 samples, 0.3 s at 16000 Hz, are kept as they are; the microphone's -20
    // is cut to 0, because a lead cannot be negative in the journal.
    pipeline().lead = {{MeetingAudioStream::system, 4800}, {MeetingAudioStream::microphone, -20}};
    // Three seconds pass between preparing the session and the capture's start. The date and the
    // name below must show the later moment, so a value left over from the preparation would fail.
    clock.advance(3.0);
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));

    const MeetingTranscript manifest = manifestOnDisk(session);
    EXPECT_EQ(manifest.startDate, meetingDateAt(clock.nowSeconds()));
    EXPECT_EQ(manifest.meetingName,
              u"Zoom - "_s + meetingDateAt(clock.nowSeconds()).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    // The tracks are the live transcript's: the manifest holds none, and the
    // store attaches only tracks the journal calls valid.
    const MeetingTranscript& live = *coordinator->activeTranscript();
    EXPECT_EQ(live.systemAudioURL, QDir(session).filePath(u"system.m4a"_s));
    EXPECT_EQ(live.micAudioURL, QDir(session).filePath(u"mic.wav"_s));
    EXPECT_TRUE(live.hasMicTrack);
    // Reads as an implication: a manifest that names a microphone file must also say that it has a
    // microphone track. It may hold neither.
    EXPECT_TRUE(manifest.hasMicTrack || !manifest.micAudioURL);
    EXPECT_TRUE(coordinator->activeTranscript()->isRecording);

    const Journal started = journalOnDisk(session);
    EXPECT_EQ(started.lifecycle, Journal::Lifecycle::recording);
    EXPECT_EQ(started.transcriptionState, Journal::TranscriptionState::live);
    EXPECT_EQ(started.systemTrack.state, Journal::TrackState::writing);
    ASSERT_TRUE(started.microphoneTrack);
    EXPECT_EQ(started.microphoneTrack->state, Journal::TrackState::writing);
    ASSERT_TRUE(started.timelineLead);
    EXPECT_EQ(started.timelineLead->systemSamples, 4800);
    EXPECT_EQ(started.timelineLead->microphoneSamples, 0);
    EXPECT_EQ(started.timelineLead->sampleRate, 16000);
    // The lead is noted but not yet worked into the manifest. The flag keeps the two states apart,
    // so that whoever applies it later does so once.
    EXPECT_FALSE(started.timelineLead->appliedToManifest);
    EXPECT_TRUE(pipeline().started);
    EXPECT_EQ(capture.lastBundleIdentifier, u"us.zoom.xos"_s);
    EXPECT_EQ(capture.lastHostKind, MeetingAudioHostKind::app);
}

// A video site in a browser: no microphone, the browser host, and the site
// as the source, also when the app is not `other`.
TEST_F(MeetingStartFlow, aVideoSiteRecordsNoMicrophoneAndKeepsTheSiteAsSource) {
    // Both fields are set before the start, which takes what detection saw at that time and keeps
    // it for the session.
    detector.state.otherAppName = u"YouTube"_s;
    detector.state.genericIsVideoSite = true;
    startRecording(MeetingApp::other);
    EXPECT_EQ(capture.lastIncludeMicrophone, false);
    EXPECT_EQ(capture.lastHostKind, MeetingAudioHostKind::browser);
    ASSERT_TRUE(capture.lastDestinations);
    EXPECT_EQ(capture.lastDestinations->microphoneAudioURL, std::nullopt);
    // The track is absent, not unavailable: no microphone was asked for. A microphone that was
    // asked for but could not be used keeps its entry with the state `unavailable`.
    EXPECT_EQ(journalOnDisk(folder()).microphoneTrack, std::nullopt);
    EXPECT_EQ(manifestOnDisk(folder()).sourceURL, u"YouTube"_s);
    EXPECT_FALSE(manifestOnDisk(folder()).hasMicTrack);
}

TEST_F(MeetingStartFlow, theAudioHostAndTheMicrophoneFollowTheAppAndWhatDetectionSaw) {
    // `generic` is the identifier detection last saw and `bundle` the one the capture must be
    // given. For `other` the two differ: "org.mozilla.firefox" makes the host a browser, yet the
    // capture gets an empty identifier. The known apps bring their own identifier and host.
    struct Case {
        const char* name;
        MeetingApp app;
        bool videoSite;
        std::optional<QString> generic;
        MeetingAudioHostKind host;
        bool microphone;
        QString bundle;
    };
    const Case cases[] = {
        {"zoom", MeetingApp::zoom, false, std::nullopt, MeetingAudioHostKind::app, true, u"us.zoom.xos"_s},
        {"teams", MeetingApp::teams, false, std::nullopt, MeetingAudioHostKind::app, true, u"com.microsoft.teams2"_s},
        {"google meet", MeetingApp::googleMeet, false, std::nullopt, MeetingAudioHostKind::browser, true,
         u"com.google.Chrome"_s},
        {"other in a browser", MeetingApp::other, false, u"org.mozilla.firefox"_s, MeetingAudioHostKind::browser, true,
         QString()},
        {"other as an app", MeetingApp::other, false, u"com.tinyspeck.slackmacgap"_s, MeetingAudioHostKind::app, true,
         QString()},
        {"other unknown", MeetingApp::other, false, std::nullopt, MeetingAudioHostKind::app, true, QString()},
        {"other video site", MeetingApp::other, true, std::nullopt, MeetingAudioHostKind::browser, false, QString()},
        // The video flag is not tied to the app: Zoom keeps its microphone.
        {"zoom with the video flag", MeetingApp::zoom, true, std::nullopt, MeetingAudioHostKind::app, true,
         u"us.zoom.xos"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detector.state.genericIsVideoSite = c.videoSite;
        // Set anew in each round, because the end of the recording before it has cleared the
        // identifier.
        detector.state.lastGenericBundleIdentifier = c.generic;
        startRecording(c.app);
        EXPECT_EQ(capture.lastHostKind, c.host);
        EXPECT_EQ(capture.lastIncludeMicrophone, c.microphone);
        EXPECT_EQ(capture.lastBundleIdentifier, c.bundle);
        EXPECT_EQ(journalOnDisk(folder()).microphoneTrack.has_value(), c.microphone);
        // No identifier is stored as none rather than as an empty text.
        EXPECT_EQ(journalOnDisk(folder()).bundleIdentifier,
                  c.bundle.isEmpty() ? std::nullopt : std::optional<QString>(c.bundle));
        runTask(coordinator->stopRecording());
        // The recording's end leaves detection's memory of the app cleared.
        EXPECT_EQ(detector.state.lastGenericBundleIdentifier, std::nullopt);
    }
}

// Without system audio the microphone file is the only track, and the
// warning and the forced indicator say why.
TEST_F(MeetingStartFlow, aCaptureWithoutSystemAudioWarnsByTheFailureKind) {
    // `kind` is what the capture reports and `recorded` what the session keeps. A capture that
    // gives no kind is recorded as `captureFailed` and warns with the same text, so a missing
    // reason never passes for a permission problem.
    struct Case {
        const char* name;
        std::optional<MeetingSystemAudioFailureKind> kind;
        QString warning;
        MeetingSystemAudioFailureKind recorded;
    };
    const Case cases[] = {
        {"denied", MeetingSystemAudioFailureKind::permissionDenied,
         u"System audio needs permission: recording the microphone only"_s,
         MeetingSystemAudioFailureKind::permissionDenied},
        {"failed", MeetingSystemAudioFailureKind::captureFailed,
         u"System audio unavailable: recording the microphone only"_s, MeetingSystemAudioFailureKind::captureFailed},
        {"no kind", std::nullopt, u"System audio unavailable: recording the microphone only"_s,
         MeetingSystemAudioFailureKind::captureFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.systemUnavailable = true;
        capture.failureKind = c.kind;
        // Kept off by the user: the missing system audio shows it anyway.
        settings.hideIndicator = true;
        // Cleared so that the single showing expected below is this round's own.
        panels.indicatorShows.clear();
        startRecording();
        const QString session = folder();
        // The live transcript's tracks: the microphone is the primary one.
        const MeetingTranscript& live = *coordinator->activeTranscript();
        EXPECT_EQ(live.systemAudioURL, QDir(session).filePath(u"mic.wav"_s));
        // The one file fills the primary place and the microphone's place stays empty. Naming it
        // in both would make one recording look like two tracks.
        EXPECT_EQ(live.micAudioURL, std::nullopt);
        EXPECT_FALSE(live.hasMicTrack);
        EXPECT_FALSE(readMeetingManifest(session, LinuxFileOps::shared()).hasMicTrack);
        EXPECT_EQ(journalOnDisk(session).systemTrack.state, Journal::TrackState::unavailable);
        EXPECT_EQ(coordinator->captureWarningMessage(), c.warning);
        EXPECT_EQ(coordinator->sessionSystemAudioFailure(), c.recorded);
        EXPECT_EQ(panels.indicatorShows.size(), 1);
        EXPECT_TRUE(coordinator->captureHealthForcedIndicator());
        capture.stopResult.reset();
        runTask(coordinator->stopRecording());
    }
}

TEST_F(MeetingStartFlow, aVisiblePanelTakesTheIndicatorsPlaceAndASilentMicrophoneIsNamed) {
    settings.showPanel = true;
    panel.visible = true;
    capture.microphoneMissing = true;
    startRecording();
    ASSERT_EQ(panel.shownTranscripts.size(), 1);
    // The panel is given the coordinator's own live transcript, so what is added during the
    // meeting reaches the window without a second handover.
    EXPECT_EQ(panel.shownTranscripts.front(), coordinator->activeTranscript());
    EXPECT_TRUE(panels.indicatorShows.isEmpty());
    EXPECT_EQ(coordinator->captureWarningMessage(), u"Meeting microphone looks silent"_s);
    EXPECT_EQ(manifestOnDisk(folder()).micAudioURL, std::nullopt);
    ASSERT_TRUE(journalOnDisk(folder()).microphoneTrack);
    // The track was asked for and gave nothing, so it stays in the journal as `unavailable`, while
    // the manifest names no file for it.
    EXPECT_EQ(journalOnDisk(folder()).microphoneTrack->state, Journal::TrackState::unavailable);
}

TEST_F(MeetingStartFlow, theLivePanelSettingOffClearsItsCloseHandlerAndShowsTheIndicator) {
    startRecording();
    EXPECT_TRUE(panel.shownTranscripts.isEmpty());
    EXPECT_EQ(panel.closeHandlerClears, 1);
    EXPECT_EQ(panels.indicatorShows.size(), 1);
    // The indicator is up because the user allows it and no panel replaces it. It is not marked as
    // forced, so the end of a health warning has no reason to hide it.
    EXPECT_FALSE(coordinator->captureHealthForcedIndicator());
    EXPECT_EQ(coordinator->captureWarningMessage(), std::nullopt);
}

TEST_F(MeetingStartFlow, aFailedStartManifestIsLoggedAndTheRecordingGoesOn) {
    startHeldAtCapture();
    // Set while the start is held, after the session's first manifest has been saved, so the
    // failure meets the save that follows the capture's start. Set earlier it would break the
    // preparation, which ends the start instead.
    store.failingManifestSaves = 1;
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Failed to persist capture start metadata: disk full"_s), 1);
    EXPECT_EQ(journalOnDisk(folder()).lifecycle, Journal::Lifecycle::recording);
}

// --- Live preview ----------------------------------------------------------------------

TEST_F(MeetingStartFlow, aParakeetSessionGetsALivePreviewStartedWithTheCaptureAndFedFromIt) {
    settings.showPanel = true;
    startHeldAtCapture();
    ASSERT_EQ(livePreviews.made.size(), 1u);
    const FakeMeetingLivePreviewFactory::Made preview = livePreviews.made.front();
    // The configurations are compared as a whole, so a field that is not set here must hold its
    // default. A change to the defaults or to the values chosen for a session shows up at this
    // comparison.
    MeetingLivePreviewController::Configuration expected;
    expected.tickSeconds = 2.0;
    expected.backlogCapSamples = 960'000;
    expected.maxConsecutiveFailures = 3;
    expected.callTimeoutSeconds = 10.0;
    expected.microphoneSpeechEvidence = true;
    expected.skipsSilentRounds = false;
    expected.keepsTextAtStop = true;
    expected.maxSegmentSeconds = 14.0;
    EXPECT_EQ(preview.controller->configuration(), expected);
    EXPECT_TRUE(preview.includeMicrophone);
    // The preview is made while the session is prepared but does not run yet. It starts after the
    // capture does, so a failed capture leaves a preview that never began.
    EXPECT_FALSE(preview.sawEvent(u"start"_s));
    EXPECT_FALSE(preview.isRecording());

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_TRUE(preview.sawEvent(u"start"_s));
    EXPECT_TRUE(preview.isRecording());
    ASSERT_EQ(panel.shownPreviews.size(), 1);
    EXPECT_EQ(panel.shownPreviews.front(), preview.controller);

    // The two streams get different lengths, 160 and 80 samples, so a mix-up between them would
    // show. The preview and the pipeline must both receive the full amount: feeding one takes
    // nothing from the other.
    capture.onSystemAudioSamples(std::vector<float>(160, 0.25f));
    capture.onMicAudioSamples(std::vector<float>(80, 0.5f));
    EXPECT_EQ(preview.controller->tap()->drain(MeetingAudioStream::system).samples.size(), 160u);
    EXPECT_EQ(preview.controller->tap()->drain(MeetingAudioStream::microphone).samples.size(), 80u);
    EXPECT_EQ(pipeline().appended(MeetingAudioStream::system), 160);
    EXPECT_EQ(pipeline().appended(MeetingAudioStream::microphone), 80);

    // The preview runs its own rounds, one every two seconds.
    EXPECT_EQ(livePreviews.engine->availabilityAsked(), 0);
    // This is the preview's own clock and moving the fixture's would not do. 2000 ms is exactly
    // the configured tick of 2.0 s, so the first round falls due here and asks the engine whether
    // it is available.
    livePreviews.clock.advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(spinUntil([&] { return livePreviews.engine->availabilityAsked() > 0; }));
}

TEST_F(MeetingStartFlow, otherBackendsAndTheSwitchGetNoLivePreviewButStillAPipeline) {
    struct Case {
        const char* name;
        QString backend;
        bool disabled;
        bool preview;
    };
    // The second row shows the fallback: a name that matches no backend is treated like parakeet
    // and gets a preview. The last row shows that the switch wins over a backend that would have
    // one.
    const Case cases[] = {
        {"parakeet", u"parakeet"_s, false, true},         {"a name of no backend", u"whisperKit"_s, false, true},
        {"virevid", u"virevid"_s, false, false},          {"sensevoice", u"senseVoice"_s, false, false},
        {"qwen3", u"qwen3Asr17BMLX8Bit"_s, false, false}, {"system speech", u"appleSpeechTranscriber"_s, false, false},
        {"switched off", u"parakeet"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appState.backend = c.backend;
        // Written in each round, also when false, so that no row depends on what an earlier one
        // left in the defaults.
        defaults.setValue(u"meetingLivePreviewDisabled"_s, c.disabled);
        livePreviews.made.clear();
        const std::size_t pipelinesBefore = pipelines.made.size();
        startRecording();
        EXPECT_EQ(livePreviews.made.size(), c.preview ? 1u : 0u);
        EXPECT_EQ(coordinator->livePreview() != nullptr, c.preview);
        EXPECT_EQ(pipelines.made.size(), pipelinesBefore + 1);
        capture.onSystemAudioSamples(std::vector<float>(16, 0.1f));
        // Without a preview the audio hooks are still set and still feed the pipeline. The
        // transcription does not depend on the preview.
        EXPECT_EQ(pipeline().appended(MeetingAudioStream::system), 16);
        runTask(coordinator->stopRecording());
    }
}

// --- Failed starts ---------------------------------------------------------------------

// The folder stays only when the capture already wrote a track into it;
// then its journal sends the session to the recovery.
TEST_F(MeetingStartFlow, aFailedCaptureStartKeepsAFolderWithATrackFileAndRemovesAnEmptyOne) {
    struct Case {
        const char* name;
        std::optional<QString> written;
    };
    const Case cases[] = {{"nothing written", std::nullopt}, {"crash-safe copy written", u"system-recovery.wav"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panels.alerts.clear();
        startHeldAtCapture();
        const QString session = folder();
        const QUuid sessionID = coordinator->activeSessionJournal()->sessionID;
        std::vector<std::optional<double>> pipelineStops;
        // Notes the deadline of each stop, so the list shows both how often the pipeline was
        // stopped and with what limit. It refers to a local list, so the round waits for the start
        // to end before leaving.
        pipeline().onStop = [&pipelineStops](std::optional<double> deadline) { pipelineStops.push_back(deadline); };
        // The newest one, since the list is not cleared between the rounds.
        const FakeMeetingLivePreviewFactory::Made preview = livePreviews.made.back();
        if (c.written) {
            QFile file(QDir(session).filePath(*c.written));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Zero bytes hold no valid WAV header. The folder is kept because the file exists, not
            // because there is sound in it to save.
            file.write(QByteArray(44, '\0'));
        }
        // Set while the start is parked in the capture, so the session is fully prepared when the
        // error comes and the teardown has something to undo.
        capture.startFailure =
            std::make_exception_ptr(CaptureError(CaptureError::Kind::streamStartFailed, u"no stream"_s));
        capture.startHold.release();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        capture.startFailure = nullptr;

        EXPECT_EQ(QFileInfo::exists(session), c.written.has_value());
        if (c.written) {
            const Journal journal = journalOnDisk(session);
            EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::needsAttention);
            EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
            // The journal keeps the capture's own message, while the alert below puts "Failed to
            // create audio file: " in front of the same text.
            EXPECT_EQ(journal.lastError, u"Failed to start audio capture: no stream"_s);
            QDir(session).removeRecursively();
        }
        // The pipeline's stop is waited for without a deadline.
        EXPECT_EQ(pipelineStops, std::vector<std::optional<double>>{std::nullopt});
        EXPECT_EQ(preview.stopReason(), u"start failed"_s);
        EXPECT_FALSE(store.isActiveCaptureSession(sessionID));
        EXPECT_EQ(coordinator->activeTranscript(), nullptr);
        EXPECT_EQ(coordinator->activeMeetingFolderURL(), std::nullopt);
        EXPECT_EQ(coordinator->activeSessionJournal(), std::nullopt);
        EXPECT_EQ(coordinator->livePreview(), nullptr);
        // The hooks are emptied along with the session. A callback from the capture that comes
        // late then has no way into a pipeline and a journal that are already gone.
        EXPECT_FALSE(capture.onSystemAudioSamples);
        EXPECT_FALSE(capture.onMicAudioSamples);
        EXPECT_FALSE(capture.onCaptureWarning);
        EXPECT_FALSE(capture.onCaptureHealthWarningChanged);
        EXPECT_FALSE(capture.onCaptureInterrupted);
        EXPECT_FALSE(capture.onCaptureReceiptCheckpoint);
        EXPECT_EQ(panels.alerts, QList<QString>{u"Failed to create audio file: Failed to start audio capture: no stream"_s});
        EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
        EXPECT_FALSE(coordinator->isRecording());
    }
    // One line per case: the log is not cleared between the two rounds.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] ScreenCaptureKit capture failed: stream_start_failed"_s), 2);
}

// The session's first files: a folder that cannot be made, or a journal or
// manifest that cannot be written, leave nothing behind and say so once.
TEST_F(MeetingStartFlow, aSessionThatCannotBePreparedLeavesNoFolderAndAlertsOnce) {
    // Each row breaks a different step of the preparation: the folder, the journal, then the
    // manifest. The later the step, the more there is to remove, yet the result must be the same
    // for all three.
    struct Case {
        const char* name;
        std::function<void(ObservedMeetingStore&)> arrange;
        QString alertPrefix;
    };
    const Case cases[] = {
        {"no folder", [](ObservedMeetingStore& s) { s.refuseSessionFolders = true; },
         u"Failed to create audio file: Unable to create the meeting session folder"_s},
        {"journal write", [](ObservedMeetingStore& s) { s.failingJournalWrites = 1; },
         u"Failed to create audio file: "_s},
        {"manifest write", [](ObservedMeetingStore& s) { s.failingManifestSaves = 1; },
         u"Failed to create audio file: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panels.alerts.clear();
        const int stopsBefore = detector.recordingStops;
        c.arrange(store);
        coordinator->startMeeting(MeetingApp::zoom, false);
        // Waits for the alert as well as for idle, so the checks begin after the failure has been
        // reported and not before the start has run.
        ASSERT_TRUE(spinUntil([&] { return !panels.alerts.isEmpty() && idle(); }));
        // The refusal is a flag and stays on until it is cleared, unlike the two failures that are
        // counted down. Left on, it would make the next rows fail at the folder and never reach
        // their own step.
        store.refuseSessionFolders = false;
        EXPECT_TRUE(sessionFolders().isEmpty());
        ASSERT_EQ(panels.alerts.size(), 1);
        EXPECT_TRUE(panels.alerts.front().startsWith(c.alertPrefix)) << panels.alerts.front().toStdString();
        // The prefix must stand once. An error that was already worded for the user must not be
        // wrapped a second time on its way to the alert.
        EXPECT_EQ(panels.alerts.front().count(u"Failed to create audio file: "_s), 1);
        EXPECT_EQ(capture.starts, 0);
        EXPECT_EQ(coordinator->activeSessionJournal(), std::nullopt);
        EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
        // The detector is told that the meeting is over even though no capture ran. Without it the
        // detector could go on taking the app as being recorded.
        EXPECT_EQ(detector.recordingStops, stopsBefore + 1);
    }
}

TEST_F(MeetingStartFlow, anAppThatIsGoneIsNamedInTheAlert) {
    capture.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::appNotFound, u"zoom.us"_s));
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return !panels.alerts.isEmpty() && idle(); }));
    EXPECT_EQ(panels.alerts, QList<QString>{u"Process not found: zoom.us"_s});
    // A missing app is not a question of permission, so the alert does not offer the settings.
    EXPECT_EQ(panels.alertsOfferingSettings, QList<bool>{false});
    EXPECT_EQ(log.count(u"[MeetingCoordinator] App not found for ScreenCaptureKit: zoom.us"_s), 1);
    EXPECT_TRUE(sessionFolders().isEmpty());
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
}

// A refused Screen Recording: a restart offer when the grant waits for one,
// otherwise the permission panel, with the privacy reset only for a plain
// refusal that no restart tried to cure.
TEST_F(MeetingStartFlow, aScreenRecordingRefusalLeadsToTheRestartOfferOrThePermissionPanel) {
    struct Case {
        const char* name;
        ScreenRecordingAccess answer;
        bool preflightGranted;
        bool restartOffer;
        bool reset;
    };
    // Only the first row ends in a restart offer; the other three open the waiting panel. Of
    // those, just the plain refusal resets the privacy entry. After a restart, or when access is
    // reported as granted by now, a reset would not help or would throw away the grant.
    const Case cases[] = {
        {"needs a restart", {ScreenRecordingAccessState::needsRestart, false, false}, true, true, false},
        {"not granted", {ScreenRecordingAccessState::notGranted, false, false}, false, false, true},
        {"not granted after a restart", {ScreenRecordingAccessState::notGranted, true, false}, false, false, false},
        {"granted by now", {ScreenRecordingAccessState::granted, false, false}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        permissionPanels.regrantPanels.clear();
        permissionPanels.waitingPanelShows = 0;
        permissionPanels.waitingPanelDismissals = 0;
        access.reasons.clear();
        access.answer = c.answer;
        preflight.granted = c.preflightGranted;
        const int stopsBefore = detector.recordingStops;
        // The preparation succeeds and the capture itself reports the refusal, so each row also
        // has a session folder to remove.
        capture.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::permissionDenied));
        coordinator->startMeeting(MeetingApp::teams, false);
        runPostedTasks();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));

        EXPECT_EQ(log.count(u"[MeetingCoordinator] ScreenCaptureKit permission denied"_s), 1);
        EXPECT_EQ(access.reasons, std::vector<QString>{u"meeting_start_denied"_s});
        // The refused capture decides what the cache holds. Even the row whose answer is `granted`
        // ends with `denied`.
        EXPECT_EQ(ScreenRecordingPermissionCache::shared().state(), ScreenRecordingPermissionCache::State::denied);
        EXPECT_TRUE(sessionFolders().isEmpty());
        EXPECT_TRUE(panels.alerts.isEmpty());
        EXPECT_EQ(log.countStartingWith(u"TCCReset: tccutil reset ScreenCapture "_s), c.reset ? 1 : 0);
        if (c.restartOffer) {
            EXPECT_EQ(
                log.count(
                    u"[MeetingCoordinator] Meeting start: Screen Recording granted but needs a restart — offering restart"_s),
                1);
            ASSERT_EQ(permissionPanels.regrantPanels.size(), 1);
            EXPECT_TRUE(permissionPanels.regrantPanels[0].needsRestart);
            EXPECT_EQ(permissionPanels.regrantPanels[0].headline, u"System Audio"_s);
            EXPECT_EQ(permissionPanels.waitingPanelDismissals, 1);
            EXPECT_EQ(permissionPanels.waitingPanelShows, 0);
            // The offer ends this attempt for good: no app is kept for a retry and the detector
            // hears that the recording is over. The branch below differs because the attempt is
            // still open there.
            EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
            EXPECT_EQ(coordinator->pendingScreenCaptureApp(), std::nullopt);
            EXPECT_EQ(detector.recordingStops, stopsBefore + 1);
        } else {
            EXPECT_TRUE(permissionPanels.regrantPanels.isEmpty());
            EXPECT_EQ(permissionPanels.waitingPanelShows, 1);
            EXPECT_TRUE(coordinator->isPollingPermission());
            // The polling retries for the pending app once access is granted.
            EXPECT_EQ(coordinator->pendingScreenCaptureApp(), MeetingApp::teams);
            // The app stays claimed while the panel waits, and so the detector is not told of an
            // end. Telling it would let it treat the same call as free while a retry is pending.
            EXPECT_EQ(coordinator->recordingApp(), MeetingApp::teams);
            EXPECT_EQ(detector.recordingStops, stopsBefore);
            // Closing the panel gives up the retry: the pending app is dropped and the polling
            // stops. It also lets the next row begin without a poll from this one.
            coordinator->closePermissionPanel();
            EXPECT_EQ(coordinator->pendingScreenCaptureApp(), std::nullopt);
            EXPECT_FALSE(coordinator->isPollingPermission());
        }
    }
    capture.startFailure = nullptr;
}

// --- Capture hooks ---------------------------------------------------------------------

TEST_F(MeetingStartFlow, theCaptureHooksWarnForceTheIndicatorAndStopAnInterruptedCapture) {
    // With the indicator turned off by the user, whatever shows it below must have been forced.
    settings.hideIndicator = true;
    startRecording();
    ASSERT_TRUE(capture.onCaptureWarning);
    capture.onCaptureWarning(u"Microphone switched"_s);
    EXPECT_EQ(coordinator->captureWarningMessage(), u"Microphone switched"_s);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Capture warning: Microphone switched"_s), 1);

    // The user keeps the indicator off: a health warning shows it anyway,
    // and its end hides it again.
    EXPECT_FALSE(panels.indicatorShown);
    capture.onCaptureHealthWarningChanged(MeetingCaptureHealthWarning::microphoneSilent);
    EXPECT_TRUE(panels.indicatorShown);
    EXPECT_TRUE(coordinator->captureHealthForcedIndicator());
    capture.onCaptureHealthWarningChanged(std::nullopt);
    EXPECT_FALSE(panels.indicatorShown);
    EXPECT_FALSE(coordinator->captureHealthForcedIndicator());

    // The path is taken before the interruption, because the session is no longer the active one
    // when its journal is read.
    const QString session = folder();
    capture.stopResult.reset();
    capture.onCaptureInterrupted(
        std::make_exception_ptr(CaptureError(CaptureError::Kind::streamStartFailed, u"gone"_s)));
    EXPECT_EQ(
        log.count(
            u"[MeetingCoordinator] ⚠️ Capture interrupted (Failed to start audio capture: gone) — stopping and saving partial recording"_s),
        1);
    // Both conditions are needed. The recording flag can fall before the stop has finished its
    // work, and the journal is read right after this.
    ASSERT_TRUE(
        spinUntil([&] { return !coordinator->isRecording() && coordinator->startStopActivity().stops() == 0; }));
    EXPECT_EQ(journalOnDisk(session).stopTrigger, MeetingStopTrigger::captureInterruption);
    // The stop clears the hooks: a late interruption reaches nothing.
    EXPECT_FALSE(capture.onCaptureInterrupted);
}

TEST_F(MeetingStartFlow, aHealthWarningLeavesTheIndicatorOfAMicrophoneOnlyCaptureUp) {
    settings.hideIndicator = true;
    capture.systemUnavailable = true;
    startRecording();
    EXPECT_TRUE(coordinator->captureHealthForcedIndicator());
    // The end of a health warning takes back just what that warning caused. Here the missing
    // system audio holds the indicator up, and that lasts for the whole recording.
    capture.onCaptureHealthWarningChanged(std::nullopt);
    EXPECT_TRUE(panels.indicatorShown);
    // Not recording: the hooks change nothing.
    capture.stopResult.reset();
    // A copy, since the stop clears the capture's own hook. Calling the copy afterwards plays a
    // callback that was already on its way, which must find the meeting over and show nothing.
    const std::function<void(std::optional<MeetingCaptureHealthWarning>)> hook = capture.onCaptureHealthWarningChanged;
    runTask(coordinator->stopRecording());
    const int shows = int(panels.indicatorShows.size());
    hook(MeetingCaptureHealthWarning::systemAudioSilent);
    EXPECT_EQ(panels.indicatorShows.size(), shows);
}

// --- A start by hand and the detection of a call --------------------------------------

// What the next start's recovery finds of the meetings folder: the sessions
// it would make notes of.
int sessionsOwedANoteAtTheNextStart(const QString& meetingsFolder) {
    // A second store over the same folder shares nothing with the test's store but the files. It
    // therefore judges the sessions by what is on disk, as the program does when it starts again.
    MeetingTranscriptStorage nextStart(meetingStoreOverFolder(meetingsFolder, LinuxFileOps::shared()));
    const InterruptedMeetingSessions found = nextStart.scanInterruptedSessions();
    return int(found.recoverable.size() + found.unreadable.size());
}

// A meeting started by hand for no detected app ("Meeting") is that meeting
// whatever detection sees while it starts: a call detected before the start
// has begun, or while its capture starts, is offered, neither names nor
// records this meeting, and its end does not end it.
TEST_F(MeetingStartFlow, aMeetingStartedForNoAppIsNeitherTakenOverNorEndedByADetectionWhileItStarts) {
    // In automatic mode a detected call would start a recording by itself. That makes this the
    // hard case: the meeting started by hand has to hold its place.
    settings.mode = MeetingRecordingMode::automatic;
    capture.startHold.arm();
    detector.prepareUnnamedMeeting(u"Meeting"_s);
    // Asks for the start but does not let it run yet, as no tasks have been run since. What
    // detection reports next falls into the gap between the request and its first step.
    coordinator->startMeeting(MeetingApp::other, false);
    // Before the start has run: detection sees a call in Slack.
    detector.state.otherAppName = u"Slack"_s;
    detector.state.lastGenericBundleIdentifier = u"com.tinyspeck.slackmacgap"_s;
    detector.detect(MeetingApp::other);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    // While its capture starts: a Zoom call, and the end of the Slack one.
    detector.detect(MeetingApp::zoom);
    // The ended call has the same app value, `other`, as the meeting that is starting, so
    // comparing apps would stop the wrong one. What tells them apart is that this meeting was
    // asked for no detected app.
    detector.end(MeetingApp::other, MeetingStopTrigger::meetingAppExit);
    EXPECT_FALSE(coordinator->stopRequestedWhileStarting());

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(capture.lastBundleIdentifier, QString());
    EXPECT_EQ(capture.lastHostKind, MeetingAudioHostKind::app);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::other);
    EXPECT_EQ(coordinator->recordingAppDisplayName(), u"Meeting"_s);
    ASSERT_TRUE(coordinator->activeTranscript());
    EXPECT_TRUE(coordinator->activeTranscript()->meetingName.startsWith(u"Meeting - "_s));
    const Journal journal = journalOnDisk(folder());
    EXPECT_EQ(journal.appName, u"Meeting"_s);
    EXPECT_EQ(journal.bundleIdentifier, std::nullopt);
    // The detector hears of a meeting for no app, not of Slack's call.
    ASSERT_EQ(detector.recordingStartSessions.size(), 1);
    // The detector gets the session as it was when the start was asked for. The identifier and the
    // name that detection wrote afterwards must not appear in it.
    EXPECT_EQ(detector.recordingStartSessions.first().lastGenericBundleIdentifier, std::nullopt);
    EXPECT_EQ(detector.recordingStartSessions.first().otherAppName, u"Meeting"_s);
    // Both calls were offered through the prompt, in the order they were seen, and neither started
    // a recording.
    EXPECT_EQ(prompt.prompts, (QList<MeetingApp>{MeetingApp::other, MeetingApp::zoom}));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting end ignored: the starting meeting was asked for no detected app"_s),
              1);
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
}

// A call detected while a meeting for no app records is offered; recording
// it from the prompt starts nothing, and the end of either detected call
// leaves the meeting recording, under its own name.
TEST_F(MeetingStartFlow, aCallDetectedWhileAMeetingForNoAppRecordsLeavesItRecording) {
    settings.mode = MeetingRecordingMode::automatic;
    detector.prepareUnnamedMeeting(u"Meeting"_s);
    startRecording(MeetingApp::other);
    const QString session = folder();
    detector.detect(MeetingApp::zoom);
    detector.state.otherAppName = u"Slack"_s;
    detector.state.lastGenericBundleIdentifier = u"com.tinyspeck.slackmacgap"_s;
    detector.detect(MeetingApp::other);
    ASSERT_TRUE(prompt.record);
    // Accepts the latest offer, as the user would. The start it asks for finds a recording running
    // and ends there, which the log line below confirms.
    prompt.record();
    runPostedTasks();
    EXPECT_EQ(prompt.prompts, (QList<MeetingApp>{MeetingApp::zoom, MeetingApp::other}));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Already recording"_s), 1);

    detector.end(MeetingApp::other, MeetingStopTrigger::meetingAppExit);
    detector.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
    runPostedTasks();
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(capture.stops, 0);
    EXPECT_EQ(folder(), session);
    EXPECT_EQ(coordinator->recordingAppDisplayName(), u"Meeting"_s);
    // Two ends came in but just one such line is expected.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting end ignored: the recording was started for no detected app"_s),
              1);
    coordinator->refreshRecordingIndicator();
    ASSERT_FALSE(panels.indicatorUpdates.isEmpty());
    // The name is worked out from the detection data handed to the indicator. It must be the
    // meeting's own, not the live detection state, which names another call by now.
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::other, panels.indicatorUpdates.last().detection), u"Meeting"_s);
}

// A start called off while its microphone writer is still open keeps the
// folder, out of the recovery's reach, until that writer has closed.
TEST_F(MeetingStartFlow, aCalledOffStartWithAnOpenMicrophoneWriterRemovesItsFolderOnceTheWriterCloses) {
    startHeldAtCapture();
    const QString session = folder();
    const QUuid sessionID = coordinator->activeSessionJournal()->sessionID;
    // Shared between the test and the stop result, so the test can close the writer after the
    // coordinator has taken the result over.
    const auto writer = std::make_shared<MeetingMicrophoneWriterCompletion>();
    MeetingCaptureStopResult stopped;
    stopped.systemURL = capture.lastDestinations->systemAudioURL;
    stopped.pendingMicrophoneWriterClose = writer;
    capture.stopResult = stopped;
    // The end comes while the capture is held, so the start calls itself off after the release and
    // receives the stop result prepared above.
    detector.end(MeetingApp::zoom, MeetingStopTrigger::meetingAppExit);
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    runPostedTasks();
    EXPECT_TRUE(QFileInfo::exists(session));
    // The claim on the session changes its kind: no longer an active capture, but waiting for a
    // writer. Dropping the first without the second would let the recovery pick up a folder that
    // is about to be removed.
    EXPECT_TRUE(store.isWriterPendingSession(sessionID));
    EXPECT_FALSE(store.isActiveCaptureSession(sessionID));

    writer->markClosed();
    // The start was over long before this, so the removal hangs on the writer's completion alone.
    // It is waited for because it need not happen inside markClosed().
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(session); }));
    EXPECT_FALSE(store.isWriterPendingSession(sessionID));
}

// A detection's automatic start and a start by hand for the same call, in
// either order and while the capture starts: one meeting of that call,
// which ends with it.
TEST_F(MeetingStartFlow, aStartByHandDuringADetectedCallRecordsThatCallOnceAndEndsWithIt) {
    settings.mode = MeetingRecordingMode::automatic;
    capture.startHold.arm();
    detector.detect(MeetingApp::zoom);
    // The start by hand comes before the detection's start has begun.
    coordinator->hidePrompt();
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    // And once more while the capture starts.
    coordinator->startMeeting(MeetingApp::zoom, false);
    runPostedTasks();
    // Three starts were asked for and one ran. One line comes from the automatic start meeting the
    // one by hand, the other from the repeat during the capture's start.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Start already in progress, ignoring"_s), 2);

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(sessionFolders().size(), 1);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::zoom);
    // The note of the meeting is the one its journal names, so the extra requests have not
    // produced a second note.
    EXPECT_EQ(coordinator->lastRecordedNoteID(), coordinator->activeSessionJournal()->messageID);

    // A start by hand for a detected call belongs to that call, so its end stops the recording. A
    // meeting started for no app would ignore it.
    detector.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->isRecording());
}

// The call ends while its start by hand (or the detection's own) is still
// starting: the meeting never recorded, and the next start finds nothing to
// make a note of.
TEST_F(MeetingStartFlow, aCallThatEndsWhileItsStartIsStartingLeavesNothingForTheRecovery) {
    const bool automaticStarts[] = {false, true};
    for (const bool automatic : automaticStarts) {
        SCOPED_TRACE(automatic ? "the detection's start" : "a start by hand");
        log.clear();
        capture.startHold.arm();
        coordinator->startMeeting(MeetingApp::zoom, automatic);
        ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
        detector.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
        // Expected right after the end is reported, with no tasks run in between: the request is
        // noted at once, even though the capture is still held.
        EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting ended while capture was starting"_s), 1);

        capture.startHold.release();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        EXPECT_FALSE(coordinator->isRecording());
        EXPECT_EQ(coordinator->lastRecordedNoteID(), std::nullopt);
        EXPECT_TRUE(sessionFolders().isEmpty());
        // An empty folder list already shows that the session is gone. This asks the recovery
        // itself, which would also count a session it could not read.
        EXPECT_EQ(sessionsOwedANoteAtTheNextStart(meetings.path()), 0);
    }
}

TEST_F(MeetingStartFlow, aSessionsJournalNamesTheSourcesOfTheBuildsReceipt) {
    BuildProvenanceReceipt receipt;
    receipt.sourceCommit = u"0123456789abcdef0123456789abcdef01234567"_s;
    receipt.sourceTree = u"fedcba9876543210fedcba9876543210fedcba98"_s;
    receipt.trackedSourceDirty = true;
    // Set before the start, because the receipt goes into the first journal, written while the
    // session is prepared. The check below reads it with the capture still held.
    provenance.receipt = receipt;
    startHeldAtCapture();
    const Journal prepared = journalOnDisk(folder());
    EXPECT_EQ(prepared.sourceCommit, receipt.sourceCommit);
    EXPECT_EQ(prepared.sourceTree, receipt.sourceTree);
    EXPECT_EQ(prepared.trackedSourceDirty, true);
    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
}

} // namespace
