// The polling check over scripted snapshots: outdated captures, merged
// requests, the order of the rules, generic microphone use, video sites and
// what reaches the logs of a detection named by a window title.

#include "MeetingDetectorFixture.h"

namespace meeting_detector_test {
namespace {

// Chrome is running, in front and the owner of the single on-screen window, so one title serves
// both the video-site rule and the naming of a generic meeting. Microphone use stays unset; a test
// that needs it sets defaultInputInUse itself.
MeetingEvidenceSnapshot frontmostBrowser(const QString& title, double capturedAt = 0) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    snapshot.runningBundleIDs = {u"com.google.Chrome"_s};
    snapshot.hasFrontmostApplication = true;
    snapshot.frontmostBundleID = u"com.google.Chrome"_s;
    snapshot.frontmostLocalizedName = u"Google Chrome"_s;
    snapshot.onScreenWindows = {window(u"Google Chrome"_s, title)};
    return snapshot;
}

// The three values of inUse act differently on the usage span: true extends it, false resets it
// and nullopt leaves it as it was. Running applications and windows stay empty, so rules that need
// them find nothing, and a candidate takes its name from the front application's localized name.
MeetingEvidenceSnapshot microphoneInUse(double capturedAt, std::optional<bool> inUse = true) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    snapshot.defaultInputInUse = inUse;
    snapshot.hasFrontmostApplication = true;
    snapshot.frontmostBundleID = u"com.tinyspeck.slackmacgap"_s;
    snapshot.frontmostLocalizedName = u"Slack"_s;
    return snapshot;
}

// The closed gate holds a capture while an application launch makes it outdated. The first capture
// plus three repeats give four entries; the fourth outdated result ends the round instead of
// starting a fifth capture.
TEST_F(MeetingDetectorTest, launchesDuringEveryCaptureRecaptureThreeTimesAndDropTheFourth) {
    makeDetector();
    capture->close();
    // Setting up the detector can already have led to captures, so the rounds are counted from
    // here and not from zero.
    const int first = capture->entered();
    QCoro::Task<> check = detector->checkForMeeting();
    for (int round = 1; round <= 4; ++round) {
        ASSERT_TRUE(spinUntil([&] { return capture->entered() == first + round; }));
        // The launch must fall after the capture has entered and before allowOne() releases it.
        // Earlier or later, it would not outdate this capture and the loop would wait in vain for
        // the next entry.
        detector->appDidLaunch(application(u"org.example.editor"_s, u"Editor"_s));
        capture->allowOne();
    }
    runTask(std::move(check));
    EXPECT_EQ(capture->entered(), first + 4);
    EXPECT_EQ(detector->staleEvidenceRecollects(), 3);
    EXPECT_EQ(detector->droppedEvidenceRounds(), 1);
    EXPECT_TRUE(log.contains(
        u"[MeetingDetector] snapshot outdated 4× in a row; dropping this round (total=1)"_s));
    // Four captures were invalidated but only three were repeated, because the last invalidation
    // leads to the drop.
    EXPECT_EQ(log.countStartingWith(u"[MeetingDetector] evidence invalidated (app_launched) while a capture"_s), 4);
    EXPECT_EQ(detector->detectionDiagnostics().lastOutcome, MeetingDetectionDiagnostics::Outcome::droppedStale);
    EXPECT_EQ(detector->detectionDiagnostics().skippedPolls, 1);
}

// While one check waits at the gate, further requests return at once and only leave a mark that
// another round is wanted. Five requests therefore cost one extra capture, not five.
TEST_F(MeetingDetectorTest, requestsDuringACheckMergeIntoExactlyOneMoreRound) {
    makeDetector();
    capture->close();
    const int first = capture->entered();
    QCoro::Task<> check = detector->checkForMeeting();
    ASSERT_TRUE(spinUntil([&] { return capture->entered() == first + 1; }));
    // These calls run to completion although the gate is still closed, which shows that a merged
    // request does not wait for the check in flight.
    for (int i = 0; i < 5; ++i)
        runTask(detector->checkForMeeting());
    EXPECT_EQ(detector->mergedCheckRequests(), 5);
    capture->open();
    runTask(std::move(check));
    EXPECT_EQ(capture->entered(), first + 2);
    EXPECT_TRUE(log.contains(u"[MeetingDetector] check merged into the one in flight (merged total=5)"_s));
    // The check adds two evaluated polls, its own round and the merged one; the third was
    // evaluated before the gate closed.
    EXPECT_EQ(detector->detectionDiagnostics().evaluatedPolls, 3);
}

TEST_F(MeetingDetectorTest, aCaptureThatTimesOutSkipsTheRound) {
    // No polling tick within the time-out.
    settings.interval = 600.0;
    makeDetector();
    capture->close();
    QCoro::Task<> check = detector->checkForMeeting();
    // The count is 2 because setting up the detector leads to one capture before this check makes
    // its own.
    ASSERT_TRUE(spinUntil([&] { return capture->entered() == 2; }));
    // Only the fake clock moves. The gate stays closed, so nothing but the time-out can end the
    // check.
    clock.advance(15.0);
    runTask(std::move(check));
    EXPECT_EQ(detector->failedEvidenceCaptures(), 1);
    EXPECT_EQ(detector->detectionDiagnostics().lastOutcome, MeetingDetectionDiagnostics::Outcome::captureFailed);
    EXPECT_TRUE(log.contains(u"[MeetingDetector] poll skipped: evidence capture timed out or the capture queue is "
                             u"stuck (total=1)"_s));
    // Lets the capture that is still held at the gate finish before the fixture is torn down.
    capture->open();
}

// The switches are read anew on each call of detectionTargets(), so one detector can be asked
// again after every change. Turning on one detection at a time shows which evidence it adds by
// itself.
TEST_F(MeetingDetectorTest, theRequestHoldsWhatTheSwitchedOnDetectionsNeed) {
    makeDetector();
    settings.zoom = settings.teams = settings.googleMeet = false;
    // With no detection switched on, the request equals a default one: there is nothing to
    // collect.
    EXPECT_EQ(detector->detectionTargets(), MeetingEvidenceRequest{});

    settings.zoom = true;
    MeetingEvidenceRequest zoom = detector->detectionTargets();
    EXPECT_EQ(zoom.zoomProcesses, MeetingEvidenceRequest::ZoomProcessCheck::ifZoomRunning);
    EXPECT_EQ(zoom.zoomBundleIDs, (QSet<QString>{u"us.zoom.xos"_s, u"us.zoom.videomeeting"_s}));
    EXPECT_FALSE(zoom.frontmost);

    settings.zoom = false;
    settings.teams = true;
    EXPECT_EQ(detector->detectionTargets().onScreenWindowsIfRunning,
              (QSet<QString>{u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s}));

    settings.teams = false;
    settings.googleMeet = true;
    const MeetingEvidenceRequest meet = detector->detectionTargets();
    EXPECT_TRUE(meet.browserNames);
    EXPECT_TRUE(meet.onScreenWindowsIfRunning.contains(u"com.google.Chrome"_s));
    EXPECT_TRUE(meet.onScreenWindowsIfRunning.contains(u"org.mozilla.firefox"_s));

    settings.googleMeet = false;
    settings.anyMic = true;
    const MeetingEvidenceRequest anyMic = detector->detectionTargets();
    EXPECT_TRUE(anyMic.defaultInputInUse && anyMic.frontmost);
    EXPECT_FALSE(anyMic.onScreenWindows);
    settings.genericMic = true;
    // Any-microphone detection makes do with the front application, while the generic one also
    // needs the windows, whose titles can name the meeting.
    EXPECT_TRUE(detector->detectionTargets().onScreenWindows);

    settings.anyMic = settings.genericMic = false;
    settings.videoSites = true;
    const MeetingEvidenceRequest video = detector->detectionTargets();
    EXPECT_TRUE(video.frontmost && video.onScreenWindows);
    EXPECT_FALSE(video.allWindows || video.screenRecordingPreflight || !video.micProcessHosts.isEmpty());
}

// A running Zoom alone is no meeting; the CptHost process has to be there too. The second poll
// offers evidence for Zoom and Teams together, so the order of the rules decides, and only Zoom is
// reported.
TEST_F(MeetingDetectorTest, zoomNeedsItsHelperAndWinsOverTeams) {
    makeDetector();
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {u"us.zoom.xos"_s, u"com.microsoft.teams"_s};
    detector->pollMeetingState(snapshot);
    EXPECT_TRUE(detected.isEmpty());

    snapshot.zoomMeetingProcessNames = {u"CptHost"_s};
    snapshot.onScreenWindows = {window(u"Microsoft Teams"_s, u"Call with Ana | Microsoft Teams"_s)};
    detector->pollMeetingState(snapshot);
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::zoom});
    EXPECT_EQ(detector->detectionDiagnostics().lastOutcome, MeetingDetectionDiagnostics::Outcome::zoom);
}

// A prompted session is remembered, so repeated polls with the same evidence stay silent. One poll
// that finds nothing clears that memory, and the same Zoom evidence is then reported a second
// time.
TEST_F(MeetingDetectorTest, theSameMeetingIsReportedOnceUntilAPollFindsNothing) {
    makeDetector();
    MeetingEvidenceSnapshot zoom;
    zoom.runningBundleIDs = {u"us.zoom.xos"_s};
    zoom.zoomMeetingProcessNames = {u"CptHost"_s};
    for (int i = 0; i < 3; ++i)
        detector->pollMeetingState(zoom);
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::zoom});
    EXPECT_EQ(log.count(u"[MeetingDetector] Meeting detected: Zoom"_s), 1);

    detector->pollMeetingState(MeetingEvidenceSnapshot{});
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Meeting ended (polling fallback), cleared all session tracking"_s));
    EXPECT_EQ(detector->detectionState(), MeetingDetectionState::monitoring());
    detector->pollMeetingState(zoom);
    EXPECT_EQ(detected, (QList<MeetingApp>{MeetingApp::zoom, MeetingApp::zoom}));
}

// The span is measured between the capture times in the snapshots, so no clock has to move. From 0
// s, the sighting at 6 s is one second short and the one at 7 s yields the candidate.
TEST_F(MeetingDetectorTest, genericMicrophoneUseCountsAfterSevenSecondsAndAnElevenSecondGapRestartsIt) {
    settings.genericMic = true;
    makeDetector();
    for (double at : {0.0, 2.0, 4.0, 6.0})
        EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(at)), std::nullopt) << at;
    EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(7.0)),
              (GenericMeetingCandidate{u"Slack"_s, u"com.tinyspeck.slackmacgap"_s}));
    // A 10-s gap keeps the span, an 11-s gap starts a new one.
    EXPECT_TRUE(detector->genericMicAppCandidate(microphoneInUse(17.0)));
    // The step from 17 to 28 s is too long, so the span now begins at 28 s and has lasted no time
    // yet.
    EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(28.0)), std::nullopt);

    // Unknown leaves the span alone; a free input resets it.
    EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(29.0, std::nullopt)), std::nullopt);
    EXPECT_TRUE(detector->genericMicUsage().isTracking);
    EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(30.0, false)), std::nullopt);
    EXPECT_EQ(detector->genericMicUsage(), SustainedMicUsageTracker{});

    // The input serving a note recording is no call.
    appRecording = true;
    // Eight seconds of use would pass the threshold of seven, so the missing candidate comes from
    // the recording alone. The tracker does not even note a first sighting.
    for (double at : {40.0, 42.0, 44.0, 46.0, 48.0})
        EXPECT_EQ(detector->genericMicAppCandidate(microphoneInUse(at)), std::nullopt);
    EXPECT_EQ(detector->genericMicUsage().firstSeen, std::nullopt);
    EXPECT_EQ(detector->genericMicUsage().lastSeen, std::nullopt);
}

TEST_F(MeetingDetectorTest, anyMicrophoneUseLeavesOutTheExcludedAppsAndThisOne) {
    settings.anyMic = true;
    makeDetector();
    auto candidateFor = [&](const QString& bundleID, std::optional<QString> name) {
        // A fresh sustained span each time: seven seconds of use.
        MeetingEvidenceSnapshot released;
        // Times start at 0 again on each call. A free input first wipes the span of the previous
        // application, which would otherwise run into this one.
        released.defaultInputInUse = false;
        detector->genericMicAppCandidate(released);
        std::optional<GenericMeetingCandidate> last;
        // Two sightings are enough: the gap of 7 s is within the permitted 10 s and the elapsed
        // time just reaches the threshold.
        for (double at : {0.0, 7.0}) {
            MeetingEvidenceSnapshot snapshot = microphoneInUse(at);
            snapshot.frontmostBundleID = bundleID;
            snapshot.frontmostLocalizedName = name;
            last = detector->genericMicAppCandidate(snapshot);
        }
        return last;
    };
    for (const QString& excluded :
         {u"com.apple.finder"_s, u"com.apple.dt.Xcode"_s, u"com.apple.Terminal"_s, u"com.apple.systempreferences"_s,
          u"com.apple.VoiceMemos"_s, u"com.apple.garageband"_s, u"com.apple.QuickTimePlayerX"_s,
          u"com.murmurscribe.app"_s})
        EXPECT_EQ(candidateFor(excluded, u"App"_s), std::nullopt) << excluded.toStdString();
    // An application outside the excluded list still counts when it has no localized name; it then
    // gets a placeholder name but keeps its own bundle identifier.
    EXPECT_EQ(candidateFor(u"org.gnome.Recorder"_s, std::nullopt),
              (GenericMeetingCandidate{u"Unknown app"_s, u"org.gnome.Recorder"_s}));
}

// A single poll is enough here, with no span to wait for and no microphone in use. The name is
// built from the site and the tab title without its site suffix, and the session is keyed by the
// browser's bundle identifier.
TEST_F(MeetingDetectorTest, aVideoSiteInTheFrontBrowserIsNamedBySiteAndTab) {
    settings.videoSites = true;
    makeDetector();
    detector->pollMeetingState(frontmostBrowser(u"Lecture 3 - YouTube"_s));
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::other});
    EXPECT_EQ(detector->appDetectionState().otherAppName, u"YouTube — Lecture 3"_s);
    EXPECT_TRUE(detector->appDetectionState().genericIsVideoSite);
    EXPECT_TRUE(detector->promptedMeetingSessions().contains(u"generic:com.google.Chrome"_s));
    EXPECT_EQ(detector->detectionDiagnostics().lastOutcome, MeetingDetectionDiagnostics::Outcome::videoSite);

    appRecording = true;
    // The same snapshot that matched above gives nothing while the application itself records.
    EXPECT_EQ(detector->matchBrowserVideoSite(frontmostBrowser(u"Lecture 3 - YouTube"_s)), std::nullopt);
}

TEST_F(MeetingDetectorTest, aGenericMeetingLastsWhileTheMicrophoneStaysInUse) {
    settings.genericMic = true;
    makeDetector();
    // The polls up to 6 s are too early; the one at 8 s is the first past the seven-second
    // threshold and reports the meeting.
    for (double at : {0.0, 2.0, 4.0, 6.0, 8.0})
        detector->pollMeetingState(microphoneInUse(at));
    EXPECT_EQ(detected, QList<MeetingApp>{MeetingApp::other});
    EXPECT_EQ(detector->appDetectionState().otherAppName, u"Slack"_s);

    // In use but with nothing in front: no candidate, but the span is tracked.
    MeetingEvidenceSnapshot stillInUse = microphoneInUse(10.0);
    // Another application comes to the front while the input stays busy. The session must remain
    // under Slack's key, since switching windows during a call does not end it.
    stillInUse.frontmostBundleID = u"org.example.editor"_s;
    detector->pollMeetingState(stillInUse);
    EXPECT_TRUE(detector->promptedMeetingSessions().contains(u"generic:com.tinyspeck.slackmacgap"_s));

    detector->pollMeetingState(microphoneInUse(12.0, false));
    EXPECT_TRUE(detector->promptedMeetingSessions().isEmpty());
    EXPECT_TRUE(log.contains(u"[MeetingDetector] Meeting ended (polling fallback), cleared all session tracking"_s));
}

// The title serves as the meeting's name, so it can carry a link with a passcode. The name keeps
// the link up to its path, without query and fragment, while the log gets no part of the title,
// only a line that starts with a character count.
TEST_F(MeetingDetectorTest, aMeetingLinkInATitleNeverReachesTheLogOrTheMeetingsName) {
    settings.genericMic = true;
    makeDetector();
    const QString title = u"Weekly sync · https://zoom.us/j/98765?pwd=s3cretPass#success - Google Chrome"_s;
    for (double at : {0.0, 7.0}) {
        MeetingEvidenceSnapshot snapshot = frontmostBrowser(title, at);
        // frontmostBrowser() leaves the microphone unset, and without it no span would build up
        // between 0 and 7 s.
        snapshot.defaultInputInUse = true;
        detector->pollMeetingState(snapshot);
    }
    ASSERT_EQ(detected, QList<MeetingApp>{MeetingApp::other});
    const QString name = detector->appDetectionState().otherAppName.value_or(QString());
    EXPECT_EQ(name, u"Weekly sync · https://zoom.us/j/98765 - Google Chrome"_s);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u"pwd="_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"s3cretPass"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"Weekly"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"zoom.us"_s)) << line.toStdString();
    }
    EXPECT_EQ(log.countStartingWith(u"[MeetingDetector] Generic detection: chars="_s), 1);
}

// An address counts with or without a scheme, and the text after it is kept. A question mark or
// hash sign outside an address stays, as in "What? A #1 hit", and so does unusual white space.
TEST(MeetingNameWithoutURLQueries, dropsOnlyTheQueriesAndFragmentsOfWebAddresses) {
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {u"zoom.us/j/123?pwd=abc"_s, u"zoom.us/j/123"_s},
        {u"Call https://meet.google.com/abc-defg-hij?authuser=1 now"_s,
         u"Call https://meet.google.com/abc-defg-hij now"_s},
        {u"teams.microsoft.com/l/meetup#frag and more"_s, u"teams.microsoft.com/l/meetup and more"_s},
        {u"What? A #1 hit"_s, u"What? A #1 hit"_s},
        {u"Plain title"_s, u"Plain title"_s},
        {u"  spaced\tout?  "_s, u"  spaced\tout?  "_s},
        {QString(), QString()},
    };
    for (const auto& test : cases)
        EXPECT_EQ(meetingNameWithoutURLQueries(test.title), test.name) << test.title.toStdString();
}

} // namespace
} // namespace meeting_detector_test
