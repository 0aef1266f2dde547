// The meeting entries' context in the program: it reads detection, the
// coordinator and the app-wide state, says when any of them changed, and
// starts through the coordinator as a manual start.
#include "app/ApplicationMeetingEntries.h"

#include "fakes/platform/FakeOsFeatures.h"
#include "meeting/coordinator/MeetingCoordinatorFixture.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each test builds its own entries object over the inherited detector and coordinator plus the
// state and system features kept here. Being a local, it is destroyed before any of the objects it
// was given.
class ApplicationMeetingEntriesTest : public MeetingCoordinatorFixture {
protected:
    // Must stay above the state: members are initialised in declaration order, and the state's
    // initialiser calls the harness.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeOsFeatures os;
};

TEST_F(ApplicationMeetingEntriesTest, everySourceOfAFactAnnouncesAChange) {
    ApplicationMeetingEntries entries(detector, *coordinator, *state, os);
    MeetingEntryContext& context = entries.context();
    // The spy attaches after construction, and its count is never reset. Each step below must
    // therefore add exactly one signal: the detection change makes 1, the loaded model 2, and so
    // on up to 5.
    QSignalSpy changes(&context, &MeetingEntryContext::changed);
    EXPECT_TRUE(context.systemSupportsMeetingRecording());
    EXPECT_FALSE(context.isModelLoaded());

    detector.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::teams));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(context.detectionState(), MeetingDetectionState::meetingActive(MeetingApp::teams));
    state->setModelLoaded(true);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(context.isModelLoaded());
    state->setRecording(true);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(context.isAppRecording());
    // The activity is driven directly, without a meeting, so both its beginning and its end must
    // announce a change while no recording exists.
    coordinator->startStopActivity().beginStop();
    EXPECT_EQ(changes.count(), 4);
    EXPECT_TRUE(context.isMeetingStartingOrFinishing());
    coordinator->startStopActivity().endStop();
    EXPECT_EQ(changes.count(), 5);
    EXPECT_FALSE(context.isMeetingRecording());
}

TEST_F(ApplicationMeetingEntriesTest, withoutMeetingCaptureTheSystemHasNoMeetingRecording) {
    // Set before the entries are built, so the answer holds whether the flag is read then or at
    // the query.
    os.meetingCapture = false;
    ApplicationMeetingEntries entries(detector, *coordinator, *state, os);
    EXPECT_FALSE(entries.context().systemSupportsMeetingRecording());
}

TEST_F(ApplicationMeetingEntriesTest, anUnnamedStartNamesTheMeetingAndStartsItByHand) {
    ApplicationMeetingEntries entries(detector, *coordinator, *state, os);
    // Both fields start out filled, so the checks below can tell a replaced name and a cleared
    // identifier from values that were never touched.
    detector.state.otherAppName = u"Some Call"_s;
    detector.state.lastGenericBundleIdentifier = u"com.example.call"_s;
    entries.context().hidePrompt();
    EXPECT_EQ(prompt.hides, 1);
    EXPECT_EQ(prompt.closes, 0);
    entries.context().prepareUnnamedMeeting(u"Meeting"_s);
    EXPECT_EQ(detector.state.otherAppName, u"Meeting"_s);
    EXPECT_EQ(detector.state.lastGenericBundleIdentifier, std::nullopt);

    entries.context().startMeeting({.app = MeetingApp::other});
    // The recording is waited for, as it need not be running yet when the call returns.
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording(); }));
    EXPECT_FALSE(coordinator->currentSessionAutoStarted());
    EXPECT_EQ(coordinator->recordingApp(), MeetingApp::other);
}

} // namespace
