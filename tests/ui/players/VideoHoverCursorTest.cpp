#include "ui/players/VideoHoverCursor.h"

#include "RecordingCursorStack.h"

#include <gtest/gtest.h>

TEST(VideoHoverCursor, hoverInAndOutPushesAndPopsOnce) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::SizeVerCursor);
    cursor.setHovered(true);
    cursor.setHovered(true);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::SizeVerCursor});
    cursor.setHovered(false);
    cursor.setHovered(false);
    EXPECT_TRUE(stack.stack.isEmpty());
    EXPECT_EQ(stack.pushes, 1);
    EXPECT_EQ(stack.pops, 1);
    EXPECT_FALSE(cursor.pushedCursor());
}

// A drag keeps the cursor off the view; it goes when the drag ends there.
TEST(VideoHoverCursor, keptCursorOutlivesTheHoverUntilTheDragEnds) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::SizeVerCursor);
    cursor.setHovered(true);
    cursor.setKeepsCursor(true);
    cursor.setHovered(false);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::SizeVerCursor});
    cursor.setKeepsCursor(false);
    EXPECT_TRUE(stack.stack.isEmpty());
    EXPECT_EQ(stack.pushes, 1);
}

// The subtitle's hand closes while it is dragged: one entry on the stack at
// any time, and none once the drag ends away from it.
TEST(VideoHoverCursor, changedCursorReplacesItsOwnEntry) {
    RecordingCursorStack stack;
    stack.push(Qt::IBeamCursor); // someone else's
    VideoHoverCursor cursor(stack, Qt::OpenHandCursor);
    cursor.setHovered(true);
    cursor.setCursor(Qt::ClosedHandCursor);
    cursor.setKeepsCursor(true);
    EXPECT_EQ(stack.stack, (QList<Qt::CursorShape>{Qt::IBeamCursor, Qt::ClosedHandCursor}));
    cursor.setHovered(false);
    cursor.setCursor(Qt::OpenHandCursor);
    cursor.setKeepsCursor(false);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::IBeamCursor});
    EXPECT_FALSE(cursor.pushedCursor());
}

TEST(VideoHoverCursor, disablingPopsAndEnablingWhileHoveredPushesAgain) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::OpenHandCursor);
    cursor.setHovered(true);
    cursor.setEnabled(false);
    EXPECT_TRUE(stack.stack.isEmpty());
    cursor.setHovered(true);
    EXPECT_TRUE(stack.stack.isEmpty()) << "disabled, it never shows";
    cursor.setEnabled(true);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::OpenHandCursor});
    EXPECT_EQ(stack.pushes, 2);
}

// The view going during a drag (the page closes) takes its cursor along,
// and so does the modifier's own end.
TEST(VideoHoverCursor, disappearingPopsTheShownCursor) {
    RecordingCursorStack stack;
    {
        VideoHoverCursor cursor(stack, Qt::ClosedHandCursor);
        cursor.setKeepsCursor(true);
        cursor.releaseHoverCursor();
        EXPECT_TRUE(stack.stack.isEmpty());
        cursor.releaseHoverCursor();
        EXPECT_EQ(stack.pops, 1);
        cursor.setHovered(true);
    }
    EXPECT_TRUE(stack.stack.isEmpty());
    EXPECT_EQ(stack.pushes, stack.pops);
}

// Nothing shows until the first hover report, whatever else changes first.
TEST(VideoHoverCursor, nothingIsPushedBeforeTheFirstHover) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::SizeHorCursor);
    cursor.setCursor(Qt::SizeVerCursor);
    cursor.setEnabled(true);
    cursor.setHovered(false);
    EXPECT_EQ(stack.pushes, 0);
    EXPECT_EQ(stack.pops, 0);
    EXPECT_FALSE(cursor.pushedCursor());
    cursor.setHovered(true);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::SizeVerCursor});
}

// The divider turns from side by side to stacked under the pointer (a
// double click): its resize cursor turns with it, one entry throughout.
TEST(VideoHoverCursor, dividerCursorFollowsTheLayout) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::SizeHorCursor);
    cursor.setHovered(true);
    cursor.setCursor(Qt::SizeVerCursor);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::SizeVerCursor});
    EXPECT_EQ(cursor.pushedCursor(), Qt::SizeVerCursor);
    EXPECT_EQ(stack.pushes, 2);
    EXPECT_EQ(stack.pops, 1);
}

TEST(VideoHoverCursor, aDisabledCursorIsNotKeptByADrag) {
    RecordingCursorStack stack;
    VideoHoverCursor cursor(stack, Qt::SizeHorCursor);
    cursor.setEnabled(false);
    cursor.setKeepsCursor(true);
    EXPECT_EQ(stack.pushes, 0);
    cursor.setEnabled(true);
    EXPECT_EQ(stack.stack, QList<Qt::CursorShape>{Qt::SizeHorCursor}) << "the drag still goes on";
}
