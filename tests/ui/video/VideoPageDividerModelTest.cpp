/*
 * Checks the model that splits a page into video, divider and list, without a view. The page size
 * decides whether side by side is possible; toggles and drags then change the layout, and the
 * choice is written to the settings. Hovering and dragging share one resize cursor, which the
 * recording stack follows through its pushes and pops. Tests call the model as a view would: a
 * size first, then hover, drag changes and the drag's end.
 */
#include "ui/video/VideoPageDividerModel.h"

#include "RecordingCursorStack.h"
#include "fakes/platform/FakeSettingsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

class VideoPageDividerModelTest : public testing::Test {
protected:
    VideoPageDividerModelTest() { divider->setPageSize(1000, 700); }

    FakeSettingsStore settings;
    RecordingCursorStack cursors;
    // Held by pointer so that a test can destroy the model in the middle of a drag. It is built
    // from the settings and the cursors, so it is declared after them and destroyed before them.
    std::unique_ptr<VideoPageDividerModel> divider = std::make_unique<VideoPageDividerModel>(settings, cursors);
};

TEST_F(VideoPageDividerModelTest, aWidePageShowsSideBySideWithItsSwitch) {
    // The three frames fill the page without a gap: 688 + 12 + 300 = 1000.
    EXPECT_EQ(divider->videoFrame(), QRectF(0, 0, 688, 700));
    EXPECT_EQ(divider->dividerFrame(), QRectF(688, 0, 12, 700));
    EXPECT_EQ(divider->listFrame(), QRectF(700, 0, 300, 700));
    EXPECT_TRUE(divider->wide());
    EXPECT_FALSE(divider->stacked());
    EXPECT_EQ(divider->toolTip(),
              QStringLiteral("Drag to resize. Drag past the edge or double-click to switch between side by side "
                             "and stacked."));
    EXPECT_EQ(divider->layoutActionName(), QStringLiteral("Show video above subtitles"));
    EXPECT_EQ(VideoPageDividerModel::accessibleName(), QStringLiteral("Divider between video and subtitles"));
}

// Too narrow for side by side: only resizing is offered, the switch does
// nothing and the settings stay untouched.
TEST_F(VideoPageDividerModelTest, aNarrowPageOnlyResizes) {
    divider->setPageSize(671, 700);
    EXPECT_TRUE(divider->stacked());
    EXPECT_FALSE(divider->wide());
    EXPECT_EQ(divider->toolTip(), QStringLiteral("Drag to resize the video and its subtitles."));
    EXPECT_EQ(divider->layoutActionName(), QStringLiteral("Show video beside subtitles"));
    QSignalSpy changes(divider.get(), &VideoPageDividerModel::layoutChanged);
    divider->toggleLayout();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(settings.writes().isEmpty());
}

TEST_F(VideoPageDividerModelTest, doubleClickSwitchesAndAnimatesUnlessMotionIsReduced) {
    divider->toggleLayout();
    EXPECT_TRUE(divider->stacked());
    EXPECT_TRUE(divider->animatesLayout());
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.stacked")), QVariant(true));
    divider->setReduceMotion(true);
    // The second toggle goes back to side by side, so reduced motion changes the animation and not
    // the switch itself.
    divider->toggleLayout();
    EXPECT_FALSE(divider->stacked());
    EXPECT_FALSE(divider->animatesLayout());
}

// The resize cursor shows over the divider, stays while a drag goes on off
// it and goes at the drag's end; a drag past the list's edge turns the page
// (and the cursor, while still hovered) stacked.
TEST_F(VideoPageDividerModelTest, dragKeepsTheResizeCursorAndCountsFromWhereItBegan) {
    divider->setHovered(true);
    EXPECT_TRUE(divider->showsGrip());
    EXPECT_EQ(cursors.stack, QList<Qt::CursorShape>{Qt::SizeHorCursor});
    // The distance is the total since the drag began, not a step: -100 and then -200 gives 688 -
    // 200 = 488, where adding the steps up would give 388.
    divider->dragChanged(-100, 0);
    divider->setHovered(false);
    EXPECT_TRUE(divider->showsGrip()) << "dragging";
    EXPECT_EQ(cursors.stack, QList<Qt::CursorShape>{Qt::SizeHorCursor});
    divider->dragChanged(-200, 0);
    EXPECT_DOUBLE_EQ(divider->videoFrame().width(), 488) << "688 at the start, less 200";
    divider->dragEnded(-200, 0);
    EXPECT_FALSE(divider->showsGrip());
    EXPECT_TRUE(cursors.stack.isEmpty());
    // The fraction is of the width without the divider, 1000 - 12 = 988, so 488 is stored as about
    // 0.494.
    EXPECT_NEAR(settings.value(QStringLiteral("videoPlayer.splitFraction")).toDouble(), 488.0 / 988.0, 1e-12);

    divider->setHovered(true);
    // A new drag counts from where the last one ended: 488 + 52 = 540.
    divider->dragChanged(52, 0);
    EXPECT_DOUBLE_EQ(divider->videoFrame().width(), 540);
    divider->dragChanged(300, 0);
    // 540 + 300 would be 840, but the video is held back at 704.8 while the drag lasts; the switch
    // to stacked waits for the drag's end.
    EXPECT_DOUBLE_EQ(divider->videoFrame().width(), 704.8);
    divider->dragEnded(300, 0);
    EXPECT_TRUE(divider->stacked());
    EXPECT_EQ(cursors.stack, QList<Qt::CursorShape>{Qt::SizeVerCursor});
    // The divider is still hovered, so exactly one cursor remains pushed.
    EXPECT_EQ(cursors.pushes, cursors.pops + 1);
}

TEST_F(VideoPageDividerModelTest, closingThePageDuringADragPopsTheCursor) {
    divider->setHovered(true);
    divider->dragChanged(10, 0);
    divider.reset();
    EXPECT_TRUE(cursors.stack.isEmpty());
    EXPECT_EQ(cursors.pushes, cursors.pops);
}

TEST_F(VideoPageDividerModelTest, theVideosAspectRatioSizesTheStackedVideo) {
    divider->setPageSize(400, 900);
    // The page is 400 wide and stacked, and before any ratio is set the video gets 16:9: 400 * 9 /
    // 16 = 225. An upright 9:16 video needs 400 * 16 / 9, about 711.1.
    EXPECT_NEAR(divider->videoFrame().height(), 225, 1e-9);
    divider->setVideoAspectRatio(9.0 / 16.0);
    EXPECT_NEAR(divider->videoFrame().height(), 711.1, 0.05);
}

} // namespace
