/*
 * Checks the indicator's view model on its own, with no window or QML. Each test but the pure
 * formatting one makes a view model under an owner QObject. Where a test needs content, it hands
 * it over in one piece through setContent, reads it back through the getters and counts
 * contentChanged. The commands run the callbacks that came with the content, so what a button does
 * depends on the last setContent.
 */
#include "ui/meeting/MeetingRecordingIndicatorViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MeetingRecordingIndicatorViewModel, formatsTheElapsedTimeInWholeMinutesAndSeconds) {
    struct Case {
        double seconds;
        QString text;
    };
    // Fractions are cut off, not rounded: 65.9 s stays 01:05 and 3599.9 s stays 59:59. Minutes run
    // on past the hour, so 4500 s is 75:00, and a negative time shows as zero.
    const Case cases[] = {
        {0.0, u"00:00"_s},  {0.4, u"00:00"_s},  {65.9, u"01:05"_s}, {3599.9, u"59:59"_s},
        {3600.0, u"60:00"_s}, {4500.0, u"75:00"_s}, {-3.0, u"00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(meetingRecordingDurationText(c.seconds), c.text);
    }
}

TEST(MeetingRecordingIndicatorViewModel, showsTheContentAndNotifiesOnlyOnAChange) {
    QObject owner;
    MeetingRecordingIndicatorViewModel viewModel(&owner);
    QSignalSpy changes(&viewModel, &MeetingRecordingIndicatorViewModel::contentChanged);
    MeetingRecordingIndicatorContent content;
    content.app = MeetingApp::teams;
    content.duration = 61.2;
    content.onStop = [] {};
    // 61.2 s is one minute and one whole second, hence 01:01 below. With only onStop given, the
    // marker and dismiss buttons have nothing to run and are reported as not available.
    viewModel.setContent(content);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(viewModel.appName(), u"Microsoft Teams"_s);
    EXPECT_EQ(viewModel.durationText(), u"01:01"_s);
    EXPECT_FALSE(viewModel.hasWarning());
    EXPECT_FALSE(viewModel.canAddMarker());
    EXPECT_FALSE(viewModel.canDismiss());

    // The same second again: nothing to redraw.
    content.duration = 61.9;
    // 61.9 s still reads 01:01, so the signal count stays at 1.
    viewModel.setContent(content);
    EXPECT_EQ(changes.size(), 1);

    content.warning = u"System audio unavailable: recording the microphone only"_s;
    content.onAddMarker = [] {};
    content.onDismiss = [] {};
    // The warning and two new actions arrive in one call and give one signal, not three: the count
    // goes from 1 to 2.
    viewModel.setContent(content);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(viewModel.hasWarning());
    EXPECT_EQ(viewModel.warningText(), u"System audio unavailable: recording the microphone only"_s);
    EXPECT_TRUE(viewModel.canAddMarker());
    EXPECT_TRUE(viewModel.canDismiss());

    // For MeetingApp::other the shown name comes from the detection's otherAppName instead of a
    // fixed product name.
    MeetingAppDetectionState detection;
    detection.otherAppName = u"Slack"_s;
    content.app = MeetingApp::other;
    content.detection = detection;
    viewModel.setContent(content);
    EXPECT_EQ(viewModel.appName(), u"Slack"_s);
}

TEST(MeetingRecordingIndicatorViewModel, itsCommandsRunTheGivenActionsAndMissingOnesDoNothing) {
    QObject owner;
    MeetingRecordingIndicatorViewModel viewModel(&owner);
    int markers = 0;
    int stops = 0;
    int dismissals = 0;
    MeetingRecordingIndicatorContent content;
    content.onStop = [&] { ++stops; };
    viewModel.setContent(content);
    // These two have no action yet: the calls must return without an effect or an exception, and
    // stop() must still work after them.
    viewModel.addMarker();
    viewModel.dismiss();
    viewModel.stop();
    EXPECT_EQ(stops, 1);

    content.onAddMarker = [&] { ++markers; };
    content.onDismiss = [&] { ++dismissals; };
    viewModel.setContent(content);
    viewModel.addMarker();
    viewModel.dismiss();
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(dismissals, 1);
}

TEST(MeetingRecordingIndicatorViewModel, itsFixedTextsHaveTheirEnglishWording) {
    QObject owner;
    const MeetingRecordingIndicatorViewModel viewModel(&owner);
    EXPECT_EQ(viewModel.productName(), u"Murmurscribe"_s);
    EXPECT_EQ(viewModel.closeLabel(), u"Stop recording and close"_s);
    EXPECT_EQ(viewModel.addMarkerLabel(), u"Add meeting marker"_s);
    EXPECT_EQ(viewModel.addMarkerHelp(), u"Add a timestamped meeting marker"_s);
    EXPECT_EQ(viewModel.stopLabel(), u"Stop"_s);
    EXPECT_EQ(viewModel.dismissLabel(), u"Dismiss"_s);
}

} // namespace
