/*
 * Pins down two small parts of meeting detection. Free functions turn a MeetingApp value and a
 * MeetingAppDetectionState into a display name and a capture bundle identifier, and the first test
 * changes one state object step by step, so its expectations depend on their order. The second
 * test replays begin and end calls on the start/stop counters and watches through a signal spy
 * when the combined in-flight state flips.
 */
#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingStartStopActivity.h"

#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MeetingApp, namesAndTargetsEachApp) {
    MeetingAppDetectionState state;
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::zoom, state), u"Zoom"_s);
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::teams, state), u"Microsoft Teams"_s);
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::other, state), u"Meeting"_s);
    EXPECT_EQ(meetingAppCaptureBundleIdentifier(MeetingApp::googleMeet, state), u"com.google.Chrome"_s);
    EXPECT_EQ(meetingAppCaptureBundleIdentifier(MeetingApp::other, state), QString());
    // Detected values in the state replace the defaults for other and googleMeet, while zoom and
    // teams keep their fixed identifiers.
    state.otherAppName = u"Jitsi"_s;
    state.googleMeetBrowserBundleIdentifier = u"org.mozilla.firefox"_s;
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::other, state), u"Jitsi"_s);
    EXPECT_EQ(meetingAppCaptureBundleIdentifier(MeetingApp::googleMeet, state), u"org.mozilla.firefox"_s);
    EXPECT_EQ(meetingAppCaptureBundleIdentifier(MeetingApp::zoom, state), u"us.zoom.xos"_s);
    EXPECT_EQ(meetingAppCaptureBundleIdentifier(MeetingApp::teams, state), u"com.microsoft.teams2"_s);

    // After a recording the name is empty, not absent: "Meeting" no longer shows.
    state.clearAfterRecording();
    EXPECT_EQ(meetingAppDisplayName(MeetingApp::other, state), QString());
    EXPECT_EQ(state.googleMeetBrowserBundleIdentifier, std::nullopt);

    const QStringList browsers = meetingAppBundleIdentifiers(MeetingApp::googleMeet);
    EXPECT_EQ(browsers.size(), 9);
    EXPECT_TRUE(std::is_sorted(browsers.begin(), browsers.end()));
    EXPECT_EQ(meetingAppFromRaw(u"googleMeet"), MeetingApp::googleMeet);
    // The raw spelling is matched with its case, so a capital G gives no app.
    EXPECT_EQ(meetingAppFromRaw(u"GoogleMeet"), std::nullopt);
}

TEST(MeetingStartStopActivity, publishesOnlyWhenSomethingStartsOrEndsBeingInFlight) {
    MeetingStartStopActivity activity;
    QSignalSpy changes(&activity, &MeetingStartStopActivity::inFlightChanged);
    // An end without a matching begin leaves the count at 0 and emits nothing.
    activity.endStop();
    EXPECT_EQ(activity.stops(), 0);
    EXPECT_EQ(changes.count(), 0);
    activity.beginStart();
    activity.beginStop();
    // The stop began while a start was already in flight, so the combined state did not change and
    // only the first begin signalled.
    EXPECT_EQ(changes.count(), 1);
    activity.endStart();
    EXPECT_TRUE(activity.inFlight());
    EXPECT_EQ(changes.count(), 1);
    activity.endStop();
    EXPECT_FALSE(activity.inFlight());
    // This must stop the test on failure, because the next line indexes the second emission.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
    activity.endStart();
    EXPECT_EQ(activity.starts(), 0);
    EXPECT_EQ(changes.count(), 2);
}
