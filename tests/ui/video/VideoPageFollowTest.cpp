/*
 * Feeds playback times, wheel turns and row positions to a VideoPageFollow and checks what comes
 * out: the marked cue, the scroll requests and the pill that leads back to the current cue. A time
 * goes through cueAt(), whose index becomes the mark and, while following is on, a scroll request.
 * A wheel turn over the list pauses following, and returnToCurrentSegment() resumes it.
 * takeScrolls() empties the record, so a later check sees only what came since.
 */
#include "ui/video/VideoPageFollow.h"

#include "ui/qml/detail/WindowWheelMonitor.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Three cues with a gap between the second and the third.
struct Cue {
    double start;
    double end;
};
const std::vector<Cue> kCues{{0, 2}, {2, 4}, {5, 7}};

// The intervals are half open: 2.0 s belongs to cue 1, not to cue 0. In the gap, at 4.5 s for
// instance, and from 7 s on there is no cue.
std::optional<int> cueAt(double seconds) {
    for (int i = 0; i < int(kCues.size()); ++i)
        if (seconds >= kCues[i].start && seconds < kCues[i].end)
            return i;
    return std::nullopt;
}

// The list spans y 100 to 700, so its middle is 400. kOverVideo has the same height as kOverList
// but lies left of the list's edge at x 400.
const QRectF kListFrame(400, 100, 300, 600);
const QPointF kOverList(500, 300);
const QPointF kOverVideo(100, 300);

class VideoPageFollowTest : public testing::Test {
protected:
    // The spy connects to follow here, which is why follow is declared before scrolls.
    VideoPageFollowTest() : scrolls(&follow, &VideoPageFollow::scrollToSegmentRequested) {
        follow.setSubtitleListFrame(kListFrame);
    }

    // Each pair is the row and the request's second value, which is 300 when following moves the
    // list and 200 when returnToCurrentSegment() does.
    std::vector<std::pair<int, int>> takeScrolls() {
        std::vector<std::pair<int, int>> taken;
        for (const QList<QVariant>& args : std::as_const(scrolls))
            taken.emplace_back(args.at(0).toInt(), args.at(1).toInt());
        scrolls.clear();
        return taken;
    }

    using Scrolls = std::vector<std::pair<int, int>>;
    VideoPageFollow follow{cueAt, [] { return int(kCues.size()); }};
    QSignalSpy scrolls;
};

TEST_F(VideoPageFollowTest, anewCueIsMarkedAndCentredOnce) {
    QSignalSpy changes(&follow, &VideoPageFollow::activeSegmentIndexChanged);
    follow.updateActiveSegment(0.5);
    // Still inside cue 0, so this call may add neither a change signal nor a scroll request.
    follow.updateActiveSegment(1.5);
    EXPECT_EQ(follow.activeSegmentIndex(), 0);
    follow.updateActiveSegment(2.5);
    EXPECT_EQ(follow.activeSegmentIndexOrNone(), 1);
    EXPECT_EQ(changes.count(), 2) << "a time within the same cue writes nothing";
    EXPECT_EQ(takeScrolls(), (Scrolls{{0, 300}, {1, 300}}));

    // Between two cues the mark goes and the list stays where it is.
    follow.updateActiveSegment(4.5);
    EXPECT_FALSE(follow.activeSegmentIndex());
    EXPECT_EQ(follow.activeSegmentIndexOrNone(), -1);
    EXPECT_TRUE(takeScrolls().empty());
}

TEST_F(VideoPageFollowTest, aCueIndexPastTheListIsMarkedButNotScrolledTo) {
    // The lookup answers 7 while the list has 3 rows, as when the cues and the list are out of
    // step for a moment.
    VideoPageFollow stale([](double) { return std::optional(7); }, [] { return 3; });
    QSignalSpy staleScrolls(&stale, &VideoPageFollow::scrollToSegmentRequested);
    stale.updateActiveSegment(1);
    EXPECT_EQ(stale.activeSegmentIndex(), 7);
    // Asking for the current row outright is held to the same range as following is.
    stale.returnToCurrentSegment();
    EXPECT_EQ(staleScrolls.count(), 0);
}

// isPlaying and isPaused are separate: a video that was started and then paused has both set, one
// not yet started has neither.
struct WheelCase {
    const char* name;
    bool isPlaying;
    bool isPaused;
    double deltaY;
    std::optional<QPointF> position;
    bool pausesFollowing;
};

class VideoPageFollowWheel : public testing::TestWithParam<WheelCase> {};

TEST_P(VideoPageFollowWheel, onlyAHandScrollOverTheListDuringPlaybackPausesFollowing) {
    const WheelCase& c = GetParam();
    VideoPageFollow follow(cueAt, [] { return int(kCues.size()); });
    follow.setSubtitleListFrame(kListFrame);
    follow.handleScrollWheel(c.deltaY, c.position, c.isPlaying, c.isPaused);
    EXPECT_EQ(follow.followPaused(), c.pausesFollowing);
    // The pill's direction comes from the sign of the turn: -3 has it point up, 3 down. When the
    // turn is ignored, the direction keeps its initial false.
    if (c.pausesFollowing)
        EXPECT_EQ(follow.backToCurrentPointsUp(), c.deltaY < 0);
    else
        EXPECT_FALSE(follow.backToCurrentPointsUp());
}

// Each refused case differs from the accepted -3 turn in one respect, either the player's state,
// the position or the size of the turn, so a failure points at a single condition.
INSTANTIATE_TEST_SUITE_P(
    VideoPageFollow, VideoPageFollowWheel,
    testing::Values(WheelCase{"upOverTheList", true, false, -3, kOverList, true},
                    WheelCase{"downOverTheList", true, false, 3, kOverList, true},
                    WheelCase{"playerPaused", true, true, -3, kOverList, false},
                    WheelCase{"notStarted", false, false, -3, kOverList, false},
                    WheelCase{"overTheVideo", true, false, -3, kOverVideo, false},
                    WheelCase{"halfAPixel", true, false, -0.5, kOverList, false},
                    WheelCase{"noContent", true, false, -3, std::nullopt, false}),
    [](const testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

TEST_F(VideoPageFollowTest, aListWithoutHeightTakesNoWheelTurn) {
    // The turn at y 100 lies right on the flat frame's edge, so the missing height is what refuses
    // it, not a distant position.
    follow.setSubtitleListFrame(QRectF(400, 100, 300, 0));
    follow.handleScrollWheel(-3, QPointF(500, 100), true, false);
    EXPECT_FALSE(follow.followPaused());
}

// A turn while the video is paused leaves following on: once playback
// resumes, the next cue is scrolled to.
TEST_F(VideoPageFollowTest, aTurnWhilePausedKeepsFollowing) {
    follow.updateActiveSegment(0.5);
    takeScrolls();
    follow.handleScrollWheel(-3, kOverList, true, true);
    follow.updateActiveSegment(2.5);
    EXPECT_EQ(takeScrolls(), (Scrolls{{1, 300}}));
}

TEST_F(VideoPageFollowTest, pausedFollowingPointsAtTheActiveRowAndThePillBringsItBack) {
    follow.updateActiveSegment(0.5);
    takeScrolls();
    follow.handleScrollWheel(-3, kOverList, true, false);
    ASSERT_TRUE(follow.followPaused());
    EXPECT_TRUE(follow.backToCurrentPointsUp());
    // Later turns change nothing once following is paused.
    follow.handleScrollWheel(4, kOverList, true, false);
    EXPECT_TRUE(follow.backToCurrentPointsUp());

    // The mark moves on to cue 1 although the list stays, and so the pill later leads to row 1 and
    // not to row 0, where following stopped.
    follow.updateActiveSegment(2.5);
    EXPECT_TRUE(takeScrolls().empty()) << "paused: the list stays";
    // The active row is reported below the list's middle (400).
    follow.updateBackToCurrentDirection(QRectF(400, 500, 300, 40));
    EXPECT_FALSE(follow.backToCurrentPointsUp());
    follow.updateBackToCurrentDirection(QRectF(400, 200, 300, 0));
    EXPECT_FALSE(follow.backToCurrentPointsUp()) << "a row without height says nothing";
    follow.updateBackToCurrentDirection(QRectF(400, 120, 300, 40));
    EXPECT_TRUE(follow.backToCurrentPointsUp());

    follow.returnToCurrentSegment();
    EXPECT_FALSE(follow.followPaused());
    EXPECT_EQ(takeScrolls(), (Scrolls{{1, 200}}));
    // Following again: a row report no longer moves the pill.
    follow.updateBackToCurrentDirection(QRectF(400, 500, 300, 40));
    EXPECT_TRUE(follow.backToCurrentPointsUp());
}

TEST_F(VideoPageFollowTest, thePillWithoutAnActiveCueOnlyResumesFollowing) {
    follow.setFollowPaused(true);
    // No time has been reported yet, so there is no row to request; the pause must end all the
    // same.
    follow.returnToCurrentSegment();
    EXPECT_FALSE(follow.followPaused());
    EXPECT_TRUE(takeScrolls().empty());
}

// A cue edit pauses following (and the player, so the pill stays hidden);
// ending it follows again.
TEST_F(VideoPageFollowTest, editingPausesFollowing) {
    QSignalSpy paused(&follow, &VideoPageFollow::followPausedChanged);
    follow.setFollowPaused(true);
    // Setting the same value again must not emit.
    follow.setFollowPaused(true);
    EXPECT_EQ(paused.count(), 1);
    // The scroll to row 0 that is held back here is not made up for later: after following
    // resumes, only row 1 is requested.
    follow.updateActiveSegment(0.5);
    EXPECT_TRUE(takeScrolls().empty());
    EXPECT_FALSE(VideoPageFollow::showsBackToCurrent(follow.followPaused(), true, true));
    follow.setFollowPaused(false);
    follow.updateActiveSegment(2.5);
    EXPECT_EQ(takeScrolls(), (Scrolls{{1, 300}}));
}

// The arguments are followPaused, isPlaying and isPaused. Each refused line changes one of them
// from the accepted combination.
TEST(VideoPageFollowPill, showsOnlyWhileFollowingIsPausedAndTheVideoPlays) {
    EXPECT_TRUE(VideoPageFollow::showsBackToCurrent(true, true, false));
    EXPECT_FALSE(VideoPageFollow::showsBackToCurrent(true, true, true));
    EXPECT_FALSE(VideoPageFollow::showsBackToCurrent(true, false, false));
    EXPECT_FALSE(VideoPageFollow::showsBackToCurrent(false, true, false));
}

// Sends the turn straight to one window, as an angle with no pixel delta; 120 is one notch of a
// common wheel. sendEvent() returns after delivery, so the result can be checked at once.
void turnWheel(QQuickWindow& window, QPointF position, int angleY) {
    QWheelEvent event(position, window.mapToGlobal(position), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
}

// The page watches its own window only: a turn in the full-screen window
// (another window) over the place where the list lies does not pause
// following; one in the page's window does.
TEST_F(VideoPageFollowTest, onlyThePagesWindowCounts) {
    QQuickWindow page;
    QQuickWindow fullScreen;
    WindowWheelMonitor monitor;
    monitor.setWindow(&page);
    // Playback is reported as running throughout, which leaves the window and the position as the
    // only things that decide.
    QObject::connect(&monitor, &WindowWheelMonitor::wheelMoved, &follow,
                     [this](double deltaY, QPointF position) { follow.scrollWheelMoved(deltaY, position, true, false); });
    turnWheel(fullScreen, kOverList, -120);
    EXPECT_FALSE(follow.followPaused());
    turnWheel(page, kOverVideo, -120);
    EXPECT_FALSE(follow.followPaused());
    turnWheel(page, kOverList, -120);
    EXPECT_TRUE(follow.followPaused());
    EXPECT_TRUE(follow.backToCurrentPointsUp());
}

} // namespace
