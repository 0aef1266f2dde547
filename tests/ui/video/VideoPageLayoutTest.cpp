/*
 * Checks how the page divides its space between video and cue list, and how drags and toggles
 * change and store that split. splitLayout() and the height and width helpers work from a state
 * and a page size, while VideoPageSplit adds the settings: it reads the stored values when made,
 * holds temporary sizes during a drag and writes at its end. A drag is a run of
 * updateDividerDrag() calls closed by endDividerDrag(). The expected numbers rest on a divider of
 * 12, minimum widths of 360 and 300, and a default share of 0.7.
 */
#include "ui/video/VideoPageLayout.h"

#include "fakes/platform/FakeSettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SideBySideCase {
    double width;
    double splitFraction;
    double videoWidth;
    double listWidth;
};

// The video keeps 360 and the list 300; between them the stored share
// decides, and a share outside 0…1 means the default.
class SideBySideWidths : public testing::TestWithParam<SideBySideCase> {};

// The share applies to the width without the divider: at 1400 and 0.7 the video gets 0.7 × 1388 =
// 971.6 and the list the other 416.4. The three frames must join without gap or overlap over the
// full height.
TEST_P(SideBySideWidths, videoAndListShareTheWidth) {
    const SideBySideCase& c = GetParam();
    VideoPageSplitState state;
    state.splitFraction = c.splitFraction;
    const VideoPageSplitFrames frames = splitLayout(state, c.width, 500);
    EXPECT_TRUE(frames.wide);
    EXPECT_FALSE(frames.stacked);
    EXPECT_DOUBLE_EQ(frames.video.width(), c.videoWidth);
    EXPECT_DOUBLE_EQ(frames.list.width(), c.listWidth);
    EXPECT_EQ(frames.video, QRectF(0, 0, c.videoWidth, 500));
    EXPECT_EQ(frames.divider, QRectF(c.videoWidth, 0, 12, 500));
    EXPECT_DOUBLE_EQ(frames.list.x(), c.videoWidth + 12);
    EXPECT_DOUBLE_EQ(frames.list.height(), 500);
}

INSTANTIATE_TEST_SUITE_P(VideoPageLayout, SideBySideWidths,
                         testing::Values(SideBySideCase{672, 0.7, 360, 300}, SideBySideCase{700, 0.7, 388, 300},
                                         SideBySideCase{1000, 0.7, 688, 300},
                                         SideBySideCase{1400, 0.7, 971.6, 416.4},
                                         SideBySideCase{1400, 0.1, 360, 1028}, SideBySideCase{1400, 1.5, 971.6, 416.4},
                                         SideBySideCase{1400, kNaN, 971.6, 416.4},
                                         SideBySideCase{1400, 0, 971.6, 416.4}));

TEST(VideoPageLayout, aNarrowPageIsAlwaysStacked) {
    VideoPageSplitState state;
    // One less than 672, so the page stacks although the state does not ask for it.
    const VideoPageSplitFrames narrow = splitLayout(state, 671, 700);
    EXPECT_FALSE(narrow.wide);
    EXPECT_TRUE(narrow.stacked);
    EXPECT_EQ(narrow.video, QRectF(0, 0, 671, narrow.video.height()));
    EXPECT_EQ(narrow.divider, QRectF(0, narrow.video.height(), 671, 12));
    EXPECT_DOUBLE_EQ(narrow.list.y(), narrow.video.height() + 12);
    EXPECT_DOUBLE_EQ(narrow.list.height(), 700 - narrow.video.height() - 12);

    // Stacking by choice leaves wide true, and the two flags must stay apart: wide tells whether
    // side by side is possible, stacked what is shown.
    state.prefersStackedLayout = true;
    const VideoPageSplitFrames chosen = splitLayout(state, 1000, 700);
    EXPECT_TRUE(chosen.wide);
    EXPECT_TRUE(chosen.stacked);
}

struct StackedCase {
    const char* name;
    double width;
    double height;
    double aspectRatio;
    double storedFraction;
    double minHeight;
    double maxHeight;
    double videoHeight;
};

class StackedHeights : public testing::TestWithParam<StackedCase> {};

// Checks the helpers and splitLayout() against the same numbers, so the two ways to a height
// cannot drift apart. The tolerance of 0.05 covers expected values rounded to one decimal, such as
// 711.1 for 400 / 0.5625.
TEST_P(StackedHeights, videoHeightStaysWithinItsBounds) {
    const StackedCase& c = GetParam();
    const StackedVideoHeightBounds bounds = stackedVideoHeightBounds(c.width, c.height, c.aspectRatio);
    EXPECT_NEAR(bounds.minHeight, c.minHeight, 0.05);
    EXPECT_NEAR(bounds.maxHeight, c.maxHeight, 0.05);
    EXPECT_NEAR(stackedVideoHeight(c.storedFraction, c.width, c.height, c.aspectRatio), c.videoHeight, 0.05);

    VideoPageSplitState state;
    state.prefersStackedLayout = true;
    state.stackedVideoFraction = c.storedFraction;
    state.videoAspectRatio = c.aspectRatio;
    const VideoPageSplitFrames frames = splitLayout(state, c.width, c.height);
    EXPECT_TRUE(frames.stacked);
    EXPECT_NEAR(frames.video.height(), c.videoHeight, 0.05);
    // The list takes what is left under the divider, and on a page too low for both its height
    // stops at 0 instead of turning negative.
    EXPECT_NEAR(frames.list.height(), std::max(c.height - c.videoHeight - 12, 0.0), 0.05);
}

// At 600 × 700 and 16:9 the video's own height is 337.5, and the largest leaves 152 for divider
// and list: 700 - 152 = 548. The smallest, 202.5, is the height of a 16:9 video 360 wide. A stored
// 0.3 gives 0.3 × 700 = 210. On a page 300 high the largest falls to 148, under the smallest, and
// the largest wins. Ratios are held between 9:16 and 7:3, so a ratio of 5 at width 1400 gives 600.
INSTANTIATE_TEST_SUITE_P(
    VideoPageLayout, StackedHeights,
    testing::Values(StackedCase{"fromAspect", 600, 700, 16.0 / 9.0, 0, 202.5, 548, 337.5},
                    StackedCase{"storedFraction", 600, 700, 16.0 / 9.0, 0.3, 202.5, 548, 210},
                    StackedCase{"fractionOutOfRangeUsesAspect", 600, 700, 16.0 / 9.0, 1.0, 202.5, 548, 337.5},
                    StackedCase{"listKeepsItsHeight", 800, 300, 16.0 / 9.0, 0, 148, 148, 148},
                    StackedCase{"listKeepsItsHeightWithFraction", 800, 300, 16.0 / 9.0, 0.9, 148, 148, 148},
                    StackedCase{"portrait", 400, 900, 0.5625, 0, 360, 748, 711.1},
                    StackedCase{"tallerThanNineSixteenIsClamped", 400, 900, 0.25, 0, 360, 748, 711.1},
                    StackedCase{"widerThanSevenThreeIsClamped", 1400, 900, 5, 0, 200, 748, 600},
                    StackedCase{"unknownRatioIsSixteenNine", 600, 700, kNaN, 0, 202.5, 548, 337.5},
                    StackedCase{"tooLowForAnything", 600, 100, 16.0 / 9.0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<StackedCase>& info) { return std::string(info.param.name); });

// Past the limit the divider follows at 35 %, for 48 at most. At 1000 the limit is 688: a pull to
// 740 is 52 over, counts as 48 and adds 16.8. At 672 the limit is 360, and a pull to 400 gives 360
// + 0.35 × 40 = 374.
TEST(VideoPageLayout, sideBySideDragStretchesOnlyPastTheListsEdge) {
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(740, 1000), 704.8);
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(900, 1000), 704.8) << "at most 16.8 of overshoot";
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(500, 1000), 500);
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(200, 1000), 360) << "no stretch below the video's minimum";
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(kNaN, 1000), 688);
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(400, 672), 374);
    EXPECT_DOUBLE_EQ(sideBySideVideoWidth(400, 671), 360) << "no room beside the minimum: no stretch";
}

TEST(VideoPageLayout, stackedDragGivesWayBelowTheSmallestHeight) {
    VideoPageSplitState state;
    state.prefersStackedLayout = true;
    state.stackedDragVideoHeight = 150;
    // 52.5 under the smallest 202.5: the video gives way by 35 % of 48.
    EXPECT_NEAR(splitLayout(state, 600, 700).video.height(), 185.7, 1e-9);
    // Between 202.5 and 548 the dragged height is taken as it is. The stretch exists only at the
    // lower end, so 900 stops at 548 and NaN ends there as well.
    state.stackedDragVideoHeight = 400;
    EXPECT_DOUBLE_EQ(splitLayout(state, 600, 700).video.height(), 400);
    state.stackedDragVideoHeight = 900;
    EXPECT_DOUBLE_EQ(splitLayout(state, 600, 700).video.height(), 548);
    state.stackedDragVideoHeight = kNaN;
    EXPECT_DOUBLE_EQ(splitLayout(state, 600, 700).video.height(), 548);
}

class VideoPageSplitTest : public testing::Test {
protected:
    FakeSettingsStore settings;
};

// Reading must leave the settings untouched: nothing stored gives the defaults, and neither way
// causes a write. A stacked fraction of 0 means that none is stored and the aspect ratio decides.
TEST_F(VideoPageSplitTest, readsTheStoredSplitWithItsDefaults) {
    {
        VideoPageSplit split(settings);
        EXPECT_DOUBLE_EQ(split.state().splitFraction, 0.7);
        EXPECT_FALSE(split.state().prefersStackedLayout);
        EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 0);
    }
    settings.seed(QStringLiteral("videoPlayer.splitFraction"), 0.5);
    settings.seed(QStringLiteral("videoPlayer.stacked"), true);
    settings.seed(QStringLiteral("videoPlayer.stackedVideoFraction"), 0.4);
    VideoPageSplit split(settings);
    EXPECT_DOUBLE_EQ(split.state().splitFraction, 0.5);
    EXPECT_TRUE(split.state().prefersStackedLayout);
    EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 0.4);
    EXPECT_TRUE(settings.writes().isEmpty());
}

TEST_F(VideoPageSplitTest, dragPastTheListsEdgeSwitchesToStacked) {
    VideoPageSplit split(settings);
    const VideoPageSplitFrames frames = split.layout(1000, 700);
    // The first update fixes the starting width, here 688. Later translations are totals from that
    // start and not steps, so 52 means 740 whatever frames come with it.
    split.updateDividerDrag({30, 5}, frames);
    // The layout moved under the pointer; the drag still counts from 688.
    split.updateDividerDrag({52, 9}, split.layout(1000, 700));
    EXPECT_DOUBLE_EQ(*split.state().dividerDragVideoWidth, 740);
    EXPECT_DOUBLE_EQ(split.layout(1000, 700).video.width(), 704.8);
    EXPECT_TRUE(settings.writes().isEmpty()) << "nothing is stored during the drag";

    // 740 lies 52 past the limit of 688, more than the 48 that the stretch allows, and so the
    // release switches to stacked. Only the layout choice is written; the share keeps its earlier
    // value for a later return.
    EXPECT_EQ(split.endDividerDrag({52, 9}, frames, 1000, 700), VideoPageSplitChange::Animated);
    EXPECT_TRUE(split.state().prefersStackedLayout);
    EXPECT_FALSE(split.isDragging());
    EXPECT_FALSE(split.state().dividerDragStartVideoWidth);
    EXPECT_TRUE(split.layout(1000, 700).stacked);
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.stacked")), QVariant(true));
    EXPECT_EQ(settings.writes(), QStringList{QStringLiteral("videoPlayer.stacked")});
}

TEST_F(VideoPageSplitTest, dragReleasedShortOfTheSwitchStoresTheClampedShare) {
    VideoPageSplit split(settings);
    const VideoPageSplitFrames frames = split.layout(1000, 700);
    // 688 + 42 = 730 is past the limit but by less than 48, so the page stays side by side and the
    // width springs back to 688. The stored share is 688 / 988, taken of the width without the
    // divider.
    split.updateDividerDrag({42, 0}, frames);
    EXPECT_EQ(split.endDividerDrag({42, 0}, frames, 1000, 700), VideoPageSplitChange::Animated);
    EXPECT_NEAR(split.state().splitFraction, 688.0 / 988.0, 1e-12);
    EXPECT_NEAR(settings.value(QStringLiteral("videoPlayer.splitFraction")).toDouble(), 0.696, 5e-4);
    EXPECT_FALSE(split.state().prefersStackedLayout);
    EXPECT_FALSE(split.isDragging());
    EXPECT_DOUBLE_EQ(split.layout(1000, 700).video.width(), 688);

    // A drag to the video's minimum stores its share, not less.
    EXPECT_EQ(split.finishSideBySideDrag(100, 1000), VideoPageSplitChange::Animated);
    EXPECT_NEAR(split.state().splitFraction, 360.0 / 988.0, 1e-12);
    // A width that is not a number falls back to the default share, which at 1000 is again capped
    // at 688.
    split.finishSideBySideDrag(kNaN, 1000);
    EXPECT_NEAR(split.state().splitFraction, 688.0 / 988.0, 1e-12);
}

TEST_F(VideoPageSplitTest, pullingTheStackedDividerFarUpSwitchesBackOnlyOnAWidePage) {
    settings.seed(QStringLiteral("videoPlayer.stacked"), true);
    settings.seed(QStringLiteral("videoPlayer.splitFraction"), 0.4);
    VideoPageSplit split(settings);
    const VideoPageSplitFrames wide = split.layout(1000, 700);
    ASSERT_TRUE(wide.stacked);
    // Smallest height 202.5: the switch lies past 154.5.
    split.updateDividerDrag({0, 150 - wide.video.height()}, wide);
    EXPECT_EQ(split.endDividerDrag({0, 150 - wide.video.height()}, wide, 1000, 700),
              VideoPageSplitChange::Animated);
    EXPECT_FALSE(split.state().prefersStackedLayout);
    // Returning to side by side resets the share to 0.7 instead of taking up the stored 0.4, and
    // the height that was dragged to is not stored.
    EXPECT_DOUBLE_EQ(split.state().splitFraction, 0.7);
    EXPECT_FALSE(split.isDragging());
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.stacked")), QVariant(false));
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.splitFraction")), QVariant(0.7));
    EXPECT_FALSE(settings.writes().contains(QStringLiteral("videoPlayer.stackedVideoFraction")));

    VideoPageSplit narrow(settings);
    const VideoPageSplitFrames frames = narrow.layout(600, 700);
    // The same pull on a page 600 wide has no side-by-side layout to return to, so it stores the
    // smallest height, 202.5 of 700, and the preference stays as it was.
    narrow.endDividerDrag({0, 150 - frames.video.height()}, frames, 600, 700);
    EXPECT_DOUBLE_EQ(narrow.state().stackedVideoFraction, 202.5 / 700);
    EXPECT_FALSE(narrow.state().prefersStackedLayout);
    EXPECT_DOUBLE_EQ(narrow.layout(600, 700).video.height(), 202.5);
}

TEST_F(VideoPageSplitTest, stackedDragWithinBoundsStoresItsShareOfTheHeight) {
    VideoPageSplit split(settings);
    const VideoPageSplitFrames frames = split.layout(600, 700);
    // The drag starts from 337.5, the height by the aspect ratio, so 100 down makes 437.5. Its
    // share of the whole page height is stored, which is why the same page shows the same height
    // after the release.
    split.updateDividerDrag({0, 100}, frames);
    EXPECT_DOUBLE_EQ(split.layout(600, 700).video.height(), 437.5);
    split.endDividerDrag({0, 100}, frames, 600, 700);
    EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 437.5 / 700);
    EXPECT_DOUBLE_EQ(split.layout(600, 700).video.height(), 437.5);

    split.finishStackedDrag(false, 5000, 600, 700);
    EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 548.0 / 700);
    split.finishStackedDrag(false, 300, 600, 0);
    EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 0) << "no height: back to the aspect ratio";
}

TEST_F(VideoPageSplitTest, toggleSwitchesOnlyAWidePageAndRestoresTheDefaultSplit) {
    settings.seed(QStringLiteral("videoPlayer.splitFraction"), 0.4);
    settings.seed(QStringLiteral("videoPlayer.stackedVideoFraction"), 0.3);
    VideoPageSplit split(settings);
    // The arguments say whether the page is wide and whether it is stacked now. A narrow page has
    // no other layout to offer, so neither state nor settings change.
    EXPECT_EQ(split.toggleSplitLayout(false, true), VideoPageSplitChange::Unchanged);
    EXPECT_TRUE(settings.writes().isEmpty());

    EXPECT_EQ(split.toggleSplitLayout(true, false), VideoPageSplitChange::Animated);
    EXPECT_TRUE(split.state().prefersStackedLayout);
    EXPECT_DOUBLE_EQ(split.state().splitFraction, 0.4);
    // Only the way back to side by side restores the default share; the toggle to stacked left 0.4
    // alone, and the stacked fraction survives both.
    EXPECT_EQ(split.toggleSplitLayout(true, true), VideoPageSplitChange::Animated);
    EXPECT_FALSE(split.state().prefersStackedLayout);
    EXPECT_DOUBLE_EQ(split.state().splitFraction, 0.7);
    EXPECT_DOUBLE_EQ(split.state().stackedVideoFraction, 0.3);
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.splitFraction")), QVariant(0.7));
    EXPECT_EQ(settings.value(QStringLiteral("videoPlayer.stacked")), QVariant(false));
}

TEST_F(VideoPageSplitTest, reducedMotionAppliesChangesAtOnce) {
    VideoPageSplit split(settings);
    split.setReduceMotion(true);
    // The return value tells the caller whether to animate. Reduced motion turns Animated into
    // Instant, but a toggle that changes nothing still reports Unchanged.
    EXPECT_EQ(split.toggleSplitLayout(true, false), VideoPageSplitChange::Instant);
    EXPECT_EQ(split.finishStackedDrag(true, 300, 1000, 700), VideoPageSplitChange::Instant);
    EXPECT_EQ(split.finishSideBySideDrag(500, 1000), VideoPageSplitChange::Instant);
    EXPECT_EQ(split.toggleSplitLayout(false, true), VideoPageSplitChange::Unchanged);
}

} // namespace
