// The Screen Recording permission flow of the coordinator over fakes: the
// waiting panel's polling, the offer after a meeting without system audio,
// and the re-grant panel's buttons.

#include "MeetingCoordinatorFixture.h"

#include "fakes/core/FakeHold.h"
#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/meeting/FakeScreenRecordingPermissionPanels.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Under this key the user defaults hold the build for which the user chose Later, in the form
// 2.1(40).
const QString kLaterKey = u"permissionRepair.meetingScreenCaptureRegrantLaterBuild"_s;


// Builds the coordinator anew with fakes for the access probe, the preflight, the permission
// panels and the relaunch. The tests then play the user and the passing of time: they refuse a
// start or record without system audio, press the panels' buttons, and step the fake clock through
// the polling.
class MeetingScreenRecordingPermission : public MeetingCoordinatorFixture {
protected:
    // The permission cache is shared by the whole process, so it is emptied before and after each
    // test; otherwise a grant stored by one test would answer the next. The coordinator made by
    // the base has none of the fakes below, hence the rebuild.
    MeetingScreenRecordingPermission() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        preflight.allowed = false;
        rebuild(u"40"_s);
    }
    // The fakes below are destroyed before the base's members, the coordinator among them. Held
    // work is therefore let go here and waited for, so that no start or stop is still running when
    // they disappear.
    ~MeetingScreenRecordingPermission() override {
        access.hold.release();
        capture.startHold.release();
        capture.stopHold.release();
        spinUntil([&] {
            return coordinator->startStopActivity().starts() == 0 && coordinator->startStopActivity().stops() == 0;
        });
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    // A coordinator as a launch of build 2.1(`build`) makes it, over the
    // same user defaults.
    void rebuild(const QString& build) {
        // The old coordinator goes first, so that two of them never work on the same fakes and
        // user defaults at once.
        coordinator.reset();
        MeetingCoordinatorServices services{detector, capture, settings, prompt,   panel,    panels, store,
                                            pipelines, previews, sleep,  defaults, appState, clock,  clock};
        // These are handed over as plain pointers to members of this class, so the coordinator
        // does not own them.
        services.screenRecordingAccess = &access;
        services.screenCaptureAccess = &preflight;
        services.permissionPanels = &permissionPanels;
        services.relaunch = &relaunch;
        services.appVersion = u"2.1"_s;
        // Version and build together form the name that a postponed offer is stored under, such as
        // 2.1(40). Changing only the build is how a test plays an update.
        services.appBuild = build;
        coordinator = std::make_unique<MeetingCoordinator>(services);
        coordinator->configure();
    }

    // Starts and stops that are still being worked on are counted apart from the starting flag, so
    // all three have to be clear before a test may look at the outcome.
    bool idle() const {
        return !coordinator->isStartingMeeting() && coordinator->startStopActivity().starts() == 0 &&
               coordinator->startStopActivity().stops() == 0;
    }
    // A start that the capture refuses for want of the grant, left waiting.
    void startRefused(MeetingApp app = MeetingApp::zoom) {
        capture.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::permissionDenied));
        coordinator->startMeeting(app, false);
        // Gives work that was posted to the event loop its turn before the wait.
        runPostedTasks();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        ASSERT_TRUE(coordinator->isPollingPermission());
        // Only the first attempt is refused. A retry after the grant then meets a capture that
        // starts.
        capture.startFailure = nullptr;
    }
    // One polling step. The fake clock moves by the two seconds between polls, and the posted work
    // then runs, so that a retry or a cancel set off by the poll gets under way.
    void tick() {
        clock.advance(2.0);
        runPostedTasks();
    }
    // A meeting recorded from the microphone only because the grant was
    // refused, stopped by the user.
    void recordMicrophoneOnlyMeeting(MeetingSystemAudioFailureKind failure) {
        capture.systemUnavailable = true;
        // The kind of failure decides later whether an offer is considered at all: a refused
        // permission may lead to one, a failed capture does not.
        capture.failureKind = failure;
        startRecording();
        coordinator->stopMeeting(MeetingStopTrigger::userButton);
        runPostedTasks();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        // The offer comes after the stop, so the work posted while the meeting ended has to run
        // once more before a test looks for a panel.
        runPostedTasks();
    }

    // Set up before the constructor's body runs, so it also holds what the first coordinator logs.
    // Tests that go through a table clear it for each row.
    LogCapture log;
    HeldScreenRecordingAccessResolver access;
    FakeScreenCaptureAccess preflight;
    FakeScreenRecordingPermissionPanels permissionPanels;
    FakeScreenRecordingRelaunch relaunch;
};

// --- The waiting panel ----------------------------------------------------------------

TEST_F(MeetingScreenRecordingPermission, theWaitingEndsAtTheThirtiethTickAsCancelRecordingDoes) {
    startRefused();
    // The refused start opens the waiting panel once and begins to poll; the app is remembered as
    // pending for the retry.
    EXPECT_EQ(permissionPanels.waitingPanelShows, 1);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Showing Screen Recording permission panel"_s), 1);
    // The refusal resets, asks and opens the settings page, which Linux has not.
    EXPECT_EQ(log.countStartingWith(u"TCCReset: tccutil reset ScreenCapture "_s), 1);
    EXPECT_EQ(preflight.requestCalls, 1);
    EXPECT_EQ(preflight.settingsOpens, 1);
    EXPECT_EQ(coordinator->pendingScreenCaptureApp(), MeetingApp::zoom);
    // Noted beforehand, because the refused start may already have told the detector about a stop.
    // Only the one added by the timeout matters here.
    const int stopsBefore = detector.recordingStops;
    const double openedAt = clock.monotonicSeconds();

    // Runs 29 ticks, from 1/30 to 29/30, and checks each line right after its tick. The panel must
    // still be open after the last of them.
    for (int passed = 1; passed < 30; ++passed) {
        tick();
        ASSERT_EQ(log.count(u"[MeetingCoordinator] Polling Screen Recording permission (%1/30)..."_s.arg(passed)), 1);
    }
    EXPECT_TRUE(permissionPanels.waitingPanelOpen);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Cancelling Screen Recording permission request"_s), 0);

    // The thirtieth tick both polls and gives up: 30 steps of 2 seconds make the 60 seconds
    // checked below.
    tick();
    EXPECT_EQ(clock.monotonicSeconds() - openedAt, 60.0);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] ⏱️ Permission polling timeout"_s), 1);
    // The timeout takes the same way out as the cancel button, so the panel, the pending app and
    // the recording app are cleared and the detector is told once.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Cancelling Screen Recording permission request"_s), 1);
    EXPECT_FALSE(permissionPanels.waitingPanelOpen);
    EXPECT_FALSE(coordinator->isPollingPermission());
    EXPECT_EQ(coordinator->pendingScreenCaptureApp(), std::nullopt);
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    EXPECT_EQ(detector.recordingStops, stopsBefore + 1);

    // Ten further seconds must add no poll. The total stays at 30 lines, 29 from the loop and one
    // from the last tick, and the capture was started only by the refused attempt.
    for (int more = 0; more < 5; ++more)
        tick();
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Polling Screen Recording permission"_s), 30);
    EXPECT_EQ(capture.starts, 1);
}

TEST_F(MeetingScreenRecordingPermission, aGrantAtTheFifthTickRestartsTheMeetingOnce) {
    startRefused(MeetingApp::teams);
    for (int passed = 0; passed < 4; ++passed)
        tick();
    EXPECT_EQ(capture.starts, 1);

    // The polling reads the shared cache, so storing a grant there stands for the user switching
    // the permission on. The next tick is the first that can see it.
    ScreenRecordingPermissionCache::shared().store(true, clock.nowSeconds());
    tick();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(log.count(u"[MeetingCoordinator] ✅ Screen Recording permission granted!"_s), 1);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] 🔄 Auto-retrying recording for Microsoft Teams..."_s), 1);
    // One start was refused and one is the retry.
    EXPECT_EQ(capture.starts, 2);
    EXPECT_FALSE(permissionPanels.waitingPanelOpen);
    EXPECT_FALSE(coordinator->isPollingPermission());
    EXPECT_EQ(coordinator->pendingScreenCaptureApp(), std::nullopt);
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::teams);

    // Goes a full timeout further, to show that the grant ended the polling: no second retry, no
    // late cancel of the running meeting, and still five polling lines.
    for (int more = 0; more < 30; ++more)
        tick();
    EXPECT_EQ(capture.starts, 2);
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Polling Screen Recording permission"_s), 5);
}

// A meeting named by a window title is retried under that name, which the
// log never holds.
TEST_F(MeetingScreenRecordingPermission, aRetriedMeetingNamedByAWindowTitleKeepsTheTitleOutOfTheLog) {
    // A word that nothing else in the log would contain, so finding it in a line means that the
    // title got there.
    const QString marker = u"Zanzibar4711"_s;
    // The title becomes the name of the meeting, and the start, the refusal and the retry all deal
    // with that name.
    detector.state.otherAppName = u"YouTube — Board review with "_s + marker;
    detector.state.lastGenericBundleIdentifier = u"com.google.Chrome"_s;
    startRefused(MeetingApp::other);
    ScreenRecordingPermissionCache::shared().store(true, clock.nowSeconds());
    tick();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && idle(); }));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] 🔄 Auto-retrying recording for "_s), 1);
    // One line for the refused attempt and one for the retry, so both ways into a recording are
    // among the lines searched below.
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Starting recording for "_s), 2);
    // Searches the whole log and not only the retry's line, and ignores case, so a title written
    // in lower case is found too.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(marker, Qt::CaseInsensitive)) << line.toStdString();
}

TEST_F(MeetingScreenRecordingPermission, cancelRecordingGivesTheStartUp) {
    startRefused();
    const int stopsBefore = detector.recordingStops;
    // Does at once what the timeout does at the thirtieth tick, down to the single stop told to
    // the detector.
    permissionPanels.pressCancel();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Cancelling Screen Recording permission request"_s), 1);
    EXPECT_FALSE(permissionPanels.waitingPanelOpen);
    EXPECT_FALSE(coordinator->isPollingPermission());
    EXPECT_EQ(coordinator->pendingScreenCaptureApp(), std::nullopt);
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    EXPECT_EQ(detector.recordingStops, stopsBefore + 1);

    // A grant that comes afterwards starts nothing.
    ScreenRecordingPermissionCache::shared().store(true, clock.nowSeconds());
    // The cache now says granted, but no poll is left to read it and no app is pending, so the
    // count of starts stays at one.
    tick();
    EXPECT_EQ(capture.starts, 1);
}

// --- The offer after a meeting ---------------------------------------------------------

TEST_F(MeetingScreenRecordingPermission, laterHoldsForItsBuildAcrossLaunchesOnly) {
    // The first meeting passes all the conditions: its failure is a refused permission, the
    // preflight says no, and nothing is postponed. So the probe runs, and its answer leads to the
    // panel.
    recordMicrophoneOnlyMeeting(MeetingSystemAudioFailureKind::permissionDenied);
    ASSERT_EQ(permissionPanels.regrantPanels.size(), 1);
    EXPECT_FALSE(permissionPanels.regrantPanels[0].needsRestart);
    // Without a headline the panel uses its own; the start flow is the one that passes a text.
    EXPECT_EQ(permissionPanels.regrantPanels[0].headline, std::nullopt);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Offering Screen Recording re-grant after mic-only meeting build=2.1(40)"_s),
              1);
    EXPECT_EQ(access.reasons, QStringList{u"after_meeting"_s});

    permissionPanels.pressLater();
    // Later is kept in the user defaults, which outlive the coordinator, so the choice is still
    // there after the rebuild.
    EXPECT_EQ(defaults.stringValue(kLaterKey), u"2.1(40)"_s);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Screen Recording re-grant postponed by user build=2.1(40)"_s), 1);
    EXPECT_FALSE(permissionPanels.regrantPanelOpen);

    // The same build, launched again: no offer and no probe.
    rebuild(u"40"_s);
    recordMicrophoneOnlyMeeting(MeetingSystemAudioFailureKind::permissionDenied);
    EXPECT_EQ(permissionPanels.regrantPanels.size(), 1);
    // The stored 2.1(40) equals the running build, so the decision falls before the probe and the
    // list of reasons does not grow.
    EXPECT_EQ(access.reasons.size(), 1);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Screen Recording re-grant prompt not shown failure=permission_denied "
                        u"preflight=false laterBuild=2.1(40) build=2.1(40)"_s),
              1);

    // Another build offers again.
    rebuild(u"41"_s);
    // The stored 2.1(40) no longer matches 2.1(41), so the probe runs and the panel is shown a
    // second time.
    recordMicrophoneOnlyMeeting(MeetingSystemAudioFailureKind::permissionDenied);
    EXPECT_EQ(permissionPanels.regrantPanels.size(), 2);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Offering Screen Recording re-grant after mic-only meeting build=2.1(41)"_s),
              1);
}

TEST_F(MeetingScreenRecordingPermission, aMeetingStartedDuringTheProbeGetsNoOffer) {
    // The probe will stop inside the fake resolver, which leaves room to start another meeting
    // before its answer arrives.
    access.hold.arm();
    recordMicrophoneOnlyMeeting(MeetingSystemAudioFailureKind::permissionDenied);
    ASSERT_TRUE(spinUntil([&] { return access.hold.isWaiting(); }));

    // The new meeting has system audio, so it gives no reason for an offer itself. A panel could
    // come only from the first meeting's probe.
    capture.systemUnavailable = false;
    capture.failureKind.reset();
    startRecording(MeetingApp::teams);
    // The answer arrives while the second meeting records. The coordinator has to look at its
    // state again after the probe and drop the offer.
    access.hold.release();
    runPostedTasks();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Screen Recording re-grant prompt not shown: a new meeting started during the probe"_s),
              1);
    EXPECT_TRUE(permissionPanels.regrantPanels.isEmpty());
}

// Which meetings are offered what, and what the not-shown lines say.
TEST_F(MeetingScreenRecordingPermission, theOfferFollowsTheFailureThePreflightAndTheProbe) {
    // probed is what the resolver would answer and probes whether it may be asked at all.
    // offeredRestart is empty where no panel is expected; otherwise it holds the panel's
    // needsRestart value.
    struct Case {
        const char* name;
        MeetingSystemAudioFailureKind failure;
        bool preflight;
        ScreenRecordingAccessState probed;
        bool probes;
        std::optional<bool> offeredRestart;
        QString line;
    };
    // The rows follow the order of the decision. The first two end before the probe, by the
    // failure and by the preflight, and their line names all the conditions. The last two reach
    // the probe: a grant needs no panel, while a due restart brings one that offers the restart.
    const Case cases[] = {
        {"capture failed", MeetingSystemAudioFailureKind::captureFailed, false, ScreenRecordingAccessState::notGranted,
         false, std::nullopt,
         u"[MeetingCoordinator] Screen Recording re-grant prompt not shown failure=capture_failed preflight=false "
         u"laterBuild=none build=2.1(40)"_s},
        {"preflight passes", MeetingSystemAudioFailureKind::permissionDenied, true,
         ScreenRecordingAccessState::notGranted, false, std::nullopt,
         u"[MeetingCoordinator] Screen Recording re-grant prompt not shown failure=permission_denied preflight=true "
         u"laterBuild=none build=2.1(40)"_s},
        {"probe grants", MeetingSystemAudioFailureKind::permissionDenied, false, ScreenRecordingAccessState::granted,
         true, std::nullopt, u"[MeetingCoordinator] Screen Recording re-grant prompt not shown access=granted"_s},
        {"probe needs a restart", MeetingSystemAudioFailureKind::permissionDenied, false,
         ScreenRecordingAccessState::needsRestart, true, true,
         u"[MeetingCoordinator] Offering restart-to-finish after mic-only meeting build=2.1(40)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same coordinator serves all rows, so the log, the probe's reasons and the panels are
        // emptied to make each count belong to one row.
        log.clear();
        access.reasons.clear();
        permissionPanels.regrantPanels.clear();
        preflight.allowed = c.preflight;
        access.answer = {c.probed, false, false};
        recordMicrophoneOnlyMeeting(c.failure);
        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(access.reasons.size(), c.probes ? 1 : 0);
        ASSERT_EQ(permissionPanels.regrantPanels.size(), c.offeredRestart ? 1 : 0);
        if (c.offeredRestart) {
            EXPECT_EQ(permissionPanels.regrantPanels[0].needsRestart, *c.offeredRestart);
        }
        // Each meeting is considered once: its failure is consumed.
        EXPECT_EQ(coordinator->sessionSystemAudioFailure(), std::nullopt);
    }
}

// --- The re-grant panel's buttons ------------------------------------------------------

TEST_F(MeetingScreenRecordingPermission, grantAgainResetsOnlyAPlainRefusal) {
    // The answer is what the probe finds when the button is pressed, and resets says whether the
    // grant must then be reset and asked for again.
    struct Case {
        const char* name;
        ScreenRecordingAccess answer;
        bool resets;
    };
    // Only a refusal that is not one after a restart leads to a reset. The third row still resets:
    // a probe without an answer counts as a plain refusal. The first two rows go to the settings
    // page without touching the grant.
    const Case cases[] = {
        {"granted", {ScreenRecordingAccessState::granted, false, false}, false},
        {"still refused after a restart", {ScreenRecordingAccessState::notGranted, true, false}, false},
        {"refused, probe unanswered", {ScreenRecordingAccessState::notGranted, false, true}, true},
        {"refused", {ScreenRecordingAccessState::notGranted, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        access.reasons.clear();
        preflight.requestCalls = 0;
        preflight.settingsOpens = 0;
        // Opens the re-grant panel directly, without a meeting before it. The probe is asked only
        // by the button, so its answer can still be set after this.
        coordinator->showPermissionRequiredAlert(false, false);
        access.answer = c.answer;
        permissionPanels.pressRegrant();
        EXPECT_FALSE(permissionPanels.regrantPanelOpen);
        runPostedTasks();
        // The probe's answer comes through posted work, which then sets the timer for the settings
        // page. Waiting for that timer makes sure that the clock is not moved before there is
        // something to fire.
        ASSERT_TRUE(spinUntil([&] {
            runPostedTasks();
            return clock.pendingTimerCount() > 0;
        }));
        EXPECT_EQ(access.reasons, QStringList{u"regrant_click"_s});
        EXPECT_EQ(log.count(u"[MeetingCoordinator] Screen Recording re-grant requested by user reset="_s +
                            (c.resets ? u"true"_s : u"false"_s)),
                  1);
        EXPECT_EQ(log.countStartingWith(u"TCCReset: tccutil reset ScreenCapture "_s), c.resets ? 1 : 0);
        // Asking the system again goes together with the reset; without one, the user is only led
        // to the settings page.
        EXPECT_EQ(preflight.requestCalls, c.resets ? 1 : 0);
        // The settings page comes half a second later.
        EXPECT_EQ(preflight.settingsOpens, 0);
        // Fires the timer, which opens the page in every row, with or without a reset.
        clock.advance(0.5);
        EXPECT_EQ(preflight.settingsOpens, 1);
    }
}

TEST_F(MeetingScreenRecordingPermission, grantAgainThatFindsARestartDueOffersTheRestart) {
    coordinator->showPermissionRequiredAlert(false, false);
    // The permission was given in the meantime but takes effect only after a restart, so a reset
    // would throw away a good grant.
    access.answer = {ScreenRecordingAccessState::needsRestart, false, false};
    permissionPanels.pressRegrant();
    ASSERT_TRUE(spinUntil([&] {
        runPostedTasks();
        // The first panel is the one opened above, the second the restart offer that takes its
        // place.
        return permissionPanels.regrantPanels.size() == 2;
    }));
    EXPECT_TRUE(permissionPanels.regrantPanels[1].needsRestart);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Screen Recording re-grant skipped — granted, needs restart; offering restart"_s),
              1);
    // No request was made, so the existing grant was left as it was.
    EXPECT_EQ(preflight.requestCalls, 0);
}

TEST_F(MeetingScreenRecordingPermission, theStartFlowsPanelPostponesNothingAndARefusedRestartKeepsItOpen) {
    // This is the panel as the start flow opens it, with a headline of its own.
    coordinator->showPermissionRequiredAlert(true, true);
    ASSERT_EQ(permissionPanels.regrantPanels.size(), 1);
    EXPECT_EQ(permissionPanels.regrantPanels[0].headline, u"System Audio"_s);

    permissionPanels.pressRestart();
    // The fake notes the request but the application goes on running. The panel has to stay open
    // then, or the user would have no way left to try again.
    EXPECT_EQ(relaunch.tags, QList<QString>{u"[ScreenRecording]"_s});
    EXPECT_TRUE(permissionPanels.regrantPanelOpen);

    permissionPanels.pressLater();
    EXPECT_FALSE(permissionPanels.regrantPanelOpen);
    // The same button stored a build after the meeting's offer. Here it only closes the panel, so
    // the offer after a later meeting is not silenced by it.
    EXPECT_FALSE(defaults.contains(kLaterKey));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Screen Recording re-grant postponed"_s), 0);
}

TEST_F(MeetingScreenRecordingPermission, everyKnownAnswerReachesTheDetector) {
    // The constructor emptied the cache, so there is no answer yet and the detector hears nothing.
    coordinator->handlePermissionCacheChanged();
    EXPECT_EQ(detector.permissionCacheDenials, 0);
    ScreenRecordingPermissionCache::shared().store(true, clock.nowSeconds());
    coordinator->handlePermissionCacheChanged();
    // The counter goes up for a grant as well as for a refusal: from 0 to 1 after true is stored,
    // and to 2 after false.
    EXPECT_EQ(detector.permissionCacheDenials, 1);
    ScreenRecordingPermissionCache::shared().store(false, clock.nowSeconds());
    coordinator->handlePermissionCacheChanged();
    EXPECT_EQ(detector.permissionCacheDenials, 2);
}

} // namespace
