// The coordinator over the real detector: meetings that generic detection
// names from a browser's window title, from their detection through their
// start and stop to the end of their application.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"
#include "meeting/detection/detector/MeetingDetectorFixture.h"

#include "meeting/detection/MeetingDetectionService.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using meeting_detector_test::application;
using meeting_detector_test::ScriptedCapture;
using meeting_detector_test::settleDetection;
using meeting_detector_test::window;

namespace {

const QString kChrome = u"com.google.Chrome"_s;
const QString kFirefox = u"org.mozilla.firefox"_s;

// A video site in front: generic detection names the meeting after the tab.
MeetingEvidenceSnapshot videoSiteInFront(const QString& browser, const QString& owner, const QString& title) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {browser};
    snapshot.hasFrontmostApplication = true;
    snapshot.frontmostBundleID = browser;
    snapshot.frontmostLocalizedName = owner;
    snapshot.onScreenWindows = {window(owner, title)};
    return snapshot;
}

// A Google Meet call in a browser's window.
MeetingEvidenceSnapshot meetCallIn(const QString& browser, const QString& owner) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {browser};
    snapshot.runningBrowserNamesByBundleIdentifier = {{browser, owner}};
    snapshot.onScreenWindows = {window(owner, u"Meet - abc-defg-hij"_s)};
    return snapshot;
}

class MeetingCoordinatorOverDetection : public ::testing::Test, protected MeetingCoordinatorFakes {
protected:
    MeetingCoordinatorOverDetection() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        clock.setMonotonicSeconds(1000.0);
        settings.videoSites = true;
        std::shared_ptr<ScriptedCapture> script = scripted;
        detection = std::make_unique<MeetingDetectionService>(MeetingDetectionService::Services{
            settings, clock, clock, collector,
            [script](const MeetingEvidenceRequest& request) { return (*script)(request); }, &workspace, nullptr,
            u"com.murmurscribe.app"_s, [] { return false; }});
        coordinator = std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
            *detection, capture, settings, prompt, panel, panels, store, pipelines, previews, sleep, defaults,
            appState, clock, clock});
        coordinator->configure();
        settle();
    }

    ~MeetingCoordinatorOverDetection() override {
        drain(*coordinator);
        coordinator.reset();
        scripted->open();
        detection.reset();
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    void settle() { ASSERT_TRUE(settleDetection(*scripted, *detection)); }
    // The prompt's record button, and the meeting recording.
    void recordFromThePrompt() {
        ASSERT_TRUE(prompt.record);
        prompt.record();
        ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    }
    // Every task posted so far, and what those post in turn.
    static void runPostedTasks() {
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
    }
    void waitUntilStopped() {
        ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy() && !coordinator->isRecording(); }));
    }
    // A Meet call found by a poll records on its own.
    void recordsOnItsOwn(const MeetingEvidenceSnapshot& call) {
        const qsizetype prompts = prompt.prompts.size();
        detection->pollMeetingState(call);
        ASSERT_EQ(prompt.prompts.size(), prompts) << "prompted instead of recording";
        ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    }

    FakeMeetingAppState appState;
    FakeClock clock;
    FakeMeetingWorkspace workspace;
    std::shared_ptr<ScriptedCapture> scripted = std::make_shared<ScriptedCapture>();
    MeetingEvidenceCollector collector{clock, clock};
    std::unique_ptr<MeetingDetectionService> detection;
    std::unique_ptr<MeetingCoordinator> coordinator;
};

} // namespace

// A meeting named by a window title (a person's name, a meeting's subject)
// never writes that title into the log: not at its detection, its prompt,
// its start, the user's stop, the next detection the stop suppresses, nor
// at the stop its browser's end brings.
TEST_F(MeetingCoordinatorOverDetection, aMeetingNamedByAWindowTitleKeepsTheTitleOutOfEveryLogLine) {
    const QString marker = u"Zanzibar4711"_s;
    const MeetingEvidenceSnapshot call =
        videoSiteInFront(kChrome, u"Google Chrome"_s, u"Board review with "_s + marker + u" - YouTube"_s);
    settings.mode = MeetingRecordingMode::automatic;
    LogCapture log;

    detection->pollMeetingState(call);
    ASSERT_TRUE(detection->appDetectionState().otherAppName.value_or(QString()).contains(marker));
    recordFromThePrompt();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    waitUntilStopped();

    // The call goes on: once a poll has found it gone, it is found again,
    // and this time its end stops the meeting.
    detection->pollMeetingState(MeetingEvidenceSnapshot{});
    detection->pollMeetingState(call);
    recordFromThePrompt();
    workspace.terminate(application(kChrome, u"Google Chrome"_s));
    settle();
    waitUntilStopped();

    const struct {
        QString prefix;
        int count;
    } lines[] = {
        {u"[MeetingDetector] Generic detection: "_s, 2},
        {u"[MeetingCoordinator] Meeting detected: "_s, 2},
        {u"[MeetingCoordinator] Auto-record on, but "_s, 1},
        {u"[MeetingCoordinator] Auto-record suppressed for "_s, 1},
        {u"[MeetingCoordinator] Starting recording for "_s, 2},
        {u"[MeetingDetector] Starting recording monitor for "_s, 2},
        {u"[MeetingCoordinator] Starting ScreenCaptureKit capture for "_s, 2},
        {u"[MeetingCoordinator] User stopped "_s, 1},
        {u"[MeetingCoordinator] Meeting ended, auto-stopping recording for "_s, 1},
    };
    for (const auto& line : lines)
        EXPECT_EQ(log.countStartingWith(line.prefix), line.count) << line.prefix.toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(marker, Qt::CaseInsensitive)) << line.toStdString();
}

// Another call detected while a meeting starts (the start waits for its
// turn of the event loop) does not become that meeting's: the end of the
// other call's browser leaves the recording alone, the end of its own
// browser stops it.
TEST_F(MeetingCoordinatorOverDetection, aMeetingEndsWithTheAppItWasStartedForNotOneDetectedWhileItStarts) {
    detection->pollMeetingState(videoSiteInFront(kChrome, u"Google Chrome"_s, u"Lecture 3 - YouTube"_s));
    ASSERT_TRUE(prompt.record);
    prompt.record();
    detection->pollMeetingState(videoSiteInFront(kFirefox, u"Firefox"_s, u"Talk - Vimeo"_s));
    ASSERT_EQ(detection->appDetectionState().lastGenericBundleIdentifier, kFirefox);
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    EXPECT_EQ(detection->recordingSourceBundleIDs(), QSet<QString>{kChrome});

    workspace.terminate(application(kFirefox, u"Firefox"_s, 5151));
    settle();
    runPostedTasks();
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::other);

    workspace.terminate(application(kChrome, u"Google Chrome"_s));
    settle();
    waitUntilStopped();
    EXPECT_EQ(capture.stops, 1);
}

// A user who stops the recording of a Meet call keeps that browser's next
// call from recording on its own, not the call detection saw meanwhile in
// another browser, which then records on its own.
TEST_F(MeetingCoordinatorOverDetection, aUserStopSuppressesTheMeetCallsOwnBrowserNotOneSeenWhileItRecords) {
    settings.mode = MeetingRecordingMode::automatic;
    ASSERT_NO_FATAL_FAILURE(recordsOnItsOwn(meetCallIn(kChrome, u"Google Chrome"_s)));
    detection->pollMeetingState(meetCallIn(kFirefox, u"Firefox"_s));
    ASSERT_EQ(detection->appDetectionState().googleMeetBrowserBundleIdentifier, kFirefox);

    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    waitUntilStopped();
    EXPECT_EQ(coordinator->autoRecordSuppressedApps(), QSet<QString>{kChrome});

    ASSERT_NO_FATAL_FAILURE(recordsOnItsOwn(meetCallIn(kFirefox, u"Firefox"_s)));
    EXPECT_EQ(capture.starts, 2);
}

// The end of a Meet call's recording lifts its own browser's suppression,
// not that of the browser detection saw a call in meanwhile.
TEST_F(MeetingCoordinatorOverDetection, aMeetCallsEndLiftsTheSuppressionOfItsOwnBrowserNotOneSeenWhileItRecords) {
    settings.mode = MeetingRecordingMode::automatic;
    ASSERT_NO_FATAL_FAILURE(recordsOnItsOwn(meetCallIn(kChrome, u"Google Chrome"_s)));
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    waitUntilStopped();
    ASSERT_EQ(coordinator->autoRecordSuppressedApps(), QSet<QString>{kChrome});

    ASSERT_NO_FATAL_FAILURE(recordsOnItsOwn(meetCallIn(kFirefox, u"Firefox"_s)));
    detection->pollMeetingState(meetCallIn(kChrome, u"Google Chrome"_s));
    ASSERT_EQ(detection->appDetectionState().googleMeetBrowserBundleIdentifier, kChrome);
    workspace.terminate(application(kFirefox, u"Firefox"_s, 5151));
    settle();
    waitUntilStopped();
    EXPECT_EQ(capture.stops, 2);
    EXPECT_EQ(coordinator->autoRecordSuppressedApps(), QSet<QString>{kChrome});

    // Chrome's call, found again after a round without it, still asks.
    detection->pollMeetingState(MeetingEvidenceSnapshot{});
    const qsizetype prompts = prompt.prompts.size();
    detection->pollMeetingState(meetCallIn(kChrome, u"Google Chrome"_s));
    EXPECT_EQ(prompt.prompts.size(), prompts + 1);
    EXPECT_FALSE(coordinator->isStartingMeeting());
}
