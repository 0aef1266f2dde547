// Where the main window puts the meeting entries: the capsule between the
// home page's notes and its recording controls, the start button in the
// meeting filter's empty state only.
#include "ui/mainwindow/ContentViewHarness.h"
#include "ui/mainwindow/FocusChainWalk.h"

#include "state/MessageFilterOption.h"
#include "support/PrintTo.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(MeetingEntryPlacement, theCapsuleSitsAboveTheRecordingControlsWhileAMeetingIsSeen) {
    ContentViewHarness h;
    h.display.setReduceMotion(true);
    h.settle();
    EXPECT_FALSE(h.shows(u"meetingEntryCapsule"_s));
    QQuickItem* controls = h.item(u"recordingControlsRow"_s);
    ASSERT_TRUE(controls);
    const double controlsTopBefore = sceneRect(controls).top();

    h.content.meetingContext.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    h.settle();
    ASSERT_TRUE(h.shows(u"meetingEntryCapsule"_s));
    QQuickItem* capsule = h.item(u"meetingEntryCapsule"_s);
    // The controls stay where they were; the capsule's 4 points of room end
    // where they begin, and the notes above make way.
    EXPECT_DOUBLE_EQ(sceneRect(controls).top(), controlsTopBefore);
    EXPECT_DOUBLE_EQ(sceneRect(capsule).bottom() + 4, sceneRect(controls).top());
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, sceneRect(capsule).center().toPoint());
    EXPECT_EQ(h.content.meetingContext.starts, QList<MeetingApp>{MeetingApp::zoom});
}

// The capsule is a stop of its own between the header and the recording
// controls, both ways round, with its focus ring.
TEST(MeetingEntryPlacement, tabReachesTheCapsuleBeforeTheRecordingControls) {
    ContentViewHarness h;
    h.display.setReduceMotion(true);
    h.content.meetingContext.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::teams));
    h.settle();
    const QStringList expected = {
        u"sidebarPage0"_s,   u"sidebarFilter1"_s,      u"sidebarFilter2"_s,       u"sidebarFilter3"_s,
        u"sidebarFilter4"_s, u"sidebarPage1"_s,        u"sidebarPage2"_s,         u"sidebarPage3"_s,
        u"sidebarPage4"_s,   u"sidebarVersionLink"_s,  u"searchToggle"_s,         u"meetingEntryCapsule"_s,
        u"recordingPressButton"_s, u"importMediaPressButton"_s,
    };
    EXPECT_EQ(focus_chain::walk(h), expected);
    EXPECT_EQ(focus_chain::reversedWalk(focus_chain::walk(h, /*forward=*/false)), expected);
}

TEST(MeetingEntryPlacement, onlyTheMeetingFiltersEmptyStateOffersTheStartButton) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"a note"_s);
    h.content.state->setSelectedFilter(MessageFilterOption::imported);
    h.settle();
    ASSERT_TRUE(h.shows(u"filterEmptyState"_s));
    EXPECT_FALSE(h.shows(u"meetingListStartButton"_s));

    h.content.state->setSelectedFilter(MessageFilterOption::meeting);
    h.settle();
    ASSERT_TRUE(h.shows(u"meetingListStartButton"_s));
    QQuickItem* button = h.item(u"meetingListStartButton"_s);
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, sceneRect(button).center().toPoint());
    EXPECT_EQ(h.content.meetingContext.calls, (QStringList{u"prepareUnnamed(Meeting)"_s, u"start(other)"_s}));
}

} // namespace
