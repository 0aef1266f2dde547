#include "VideoPlayerRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kInlinePlayer = VideoPlayerDisplayMode::inline_;
constexpr auto kFullScreenPlayer = VideoPlayerDisplayMode::fullScreen;

} // namespace

// The bar is compact below 480 points of its own width: the picture's
// inline, the screen's in full screen.
TEST(VideoPlayerViewModel, layoutFollowsTheSpaceAndTheMode) {
    struct Case {
        VideoPlayerDisplayMode mode;
        QSizeF space;
        QSizeF picture;
        bool compact;
        double spacing;
    };
    const Case cases[] = {
        {kInlinePlayer, {1000, 500}, {888.888888888889, 500}, false, 20},
        {kInlinePlayer, {1000, 1000}, {1000, 562.5}, false, 20},
        {kInlinePlayer, {479, 1000}, {479, 269.4375}, true, 14},
        {kInlinePlayer, {480, 1000}, {480, 270}, false, 20},
        {kInlinePlayer, {800, 200}, {355.555555555556, 200}, true, 14},
        {kFullScreenPlayer, {800, 200}, {355.555555555556, 200}, false, 20},
        {kFullScreenPlayer, {479, 900}, {479, 269.4375}, true, 14},
        {kInlinePlayer, {0, 0}, {0, 0}, true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode == kInlinePlayer ? "inline " : "full screen ") << c.space.width()
                                        << "x" << c.space.height());
        VideoPlayerRig rig;
        const auto player = rig.player(c.mode);
        player->setAvailableSize(c.space.width(), c.space.height());
        EXPECT_NEAR(player->videoWidth(), c.picture.width(), 1e-9);
        EXPECT_NEAR(player->videoHeight(), c.picture.height(), 1e-9);
        EXPECT_EQ(player->isCompact(), c.compact);
        EXPECT_EQ(player->buttonSpacing(), c.spacing);
    }
}

// Showing loads the video and brings the controls up; they go 2.5 s after
// playback starts, come back with a pause and then stay.
TEST(VideoPlayerViewModel, controlsComeWithPlaybackChangesAndGoWhilePlaying) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->setAvailableSize(800, 450);
    player->appeared();
    ASSERT_TRUE(rig.controller.currentURL());
    EXPECT_EQ(rig.controller.currentURL()->fileName(), u"clip.mp4"_s);
    EXPECT_TRUE(player->areControlsVisible());
    rig.clock.advance(10s);
    EXPECT_TRUE(player->areControlsVisible()) << "idle: nothing plays";

    player->togglePlayPause();
    ASSERT_TRUE(player->showsPause());
    EXPECT_EQ(player->playPauseLabel(), u"Pause"_s);
    rig.clock.advance(2499ms);
    EXPECT_TRUE(player->areControlsVisible());
    rig.clock.advance(1ms);
    EXPECT_FALSE(player->areControlsVisible());

    player->togglePlayPause();
    EXPECT_EQ(player->playPauseLabel(), u"Play"_s);
    EXPECT_TRUE(player->areControlsVisible());
    rig.clock.advance(30s);
    EXPECT_TRUE(player->areControlsVisible());
}

// A seek brings the hidden controls back; so does the pointer, and it hides
// them 0.6 s after it leaves. An open menu holds them.
TEST(VideoPlayerViewModel, seeksPointerAndMenusDriveTheControls) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->setAvailableSize(800, 450);
    player->appeared();
    player->togglePlayPause();
    rig.clock.advance(3s);
    ASSERT_FALSE(player->areControlsVisible());

    player->skipForward();
    EXPECT_TRUE(rig.controller.isSeeking());
    EXPECT_TRUE(player->areControlsVisible());
    rig.completeSeek();
    rig.clock.advance(3s);
    ASSERT_FALSE(player->areControlsVisible());

    player->pointerMovedInside();
    EXPECT_TRUE(player->areControlsVisible());
    player->pointerLeft();
    rig.clock.advance(600ms);
    EXPECT_FALSE(player->areControlsVisible());

    player->pointerMovedInside();
    player->menuTrackingBegan();
    rig.clock.advance(60s);
    EXPECT_TRUE(player->areControlsVisible());
    player->menuTrackingEnded();
    rig.clock.advance(2500ms);
    EXPECT_FALSE(player->areControlsVisible());

    rig.announcer.running = true;
    player->pointerMovedInside();
    rig.clock.advance(60s);
    EXPECT_TRUE(player->areControlsVisible()) << "a screen reader holds them";
}

// The subtitle shows the cue at the published time, only while subtitles
// are on, literally as written.
TEST(VideoPlayerViewModel, subtitleFollowsTheTimeAndTheSwitch) {
    VideoPlayerRig rig;
    rig.cueText = u"Font_Small"_s;
    const auto player = rig.player();
    player->appeared();
    EXPECT_TRUE(player->subtitleText().isEmpty());
    rig.publishTime(12.5);
    EXPECT_EQ(player->subtitleText(), u"Font_Small"_s);
    EXPECT_EQ(player->currentTimeText(), u"00:12"_s);

    QSignalSpy texts(player.get(), &VideoPlayerViewModel::subtitleTextChanged);
    player->setShowsSubtitles(false);
    EXPECT_FALSE(rig.controller.showsSubtitles());
    EXPECT_TRUE(player->subtitleText().isEmpty());
    player->setShowsSubtitles(true);
    EXPECT_EQ(player->subtitleText(), u"Font_Small"_s);
    EXPECT_EQ(texts.count(), 2);

    rig.cueText.clear();
    rig.publishTime(13);
    EXPECT_TRUE(player->subtitleText().isEmpty()) << "an empty cue shows nothing";
    rig.cueText = u"Hello"_s;
    rig.publishTime(25);
    EXPECT_TRUE(player->subtitleText().isEmpty());
}

// The font follows the picture and the stored size; a size that is none of
// the three shows at the medium factor.
TEST(VideoPlayerViewModel, subtitleSizeFollowsThePictureAndTheSetting) {
    VideoPlayerRig rig;
    const auto inlinePlayer = rig.player();
    const auto fullScreenPlayer = rig.player(kFullScreenPlayer);
    inlinePlayer->setAvailableSize(640, 360);
    fullScreenPlayer->setAvailableSize(1920, 1080);
    EXPECT_NEAR(inlinePlayer->subtitleFontSize(), 12.6, 1e-9);
    EXPECT_NEAR(fullScreenPlayer->subtitleFontSize(), 39.96, 1e-9);
    EXPECT_EQ(inlinePlayer->subtitleLineSpacing(), 2);
    EXPECT_EQ(fullScreenPlayer->subtitleLineSpacing(), 3);

    QSignalSpy styles(inlinePlayer.get(), &VideoPlayerViewModel::subtitleStyleChanged);
    fullScreenPlayer->chooseSubtitleSize(u"large"_s);
    EXPECT_EQ(styles.count(), 1) << "the other player sees the choice at once";
    EXPECT_NEAR(inlinePlayer->subtitleFontSize(), 15.75, 1e-9);
    EXPECT_NEAR(fullScreenPlayer->subtitleOutlineWidth(), 2.2, 1e-9);
    EXPECT_EQ(fullScreenPlayer->subtitleOutlineOffsets().size(), 8);
    EXPECT_EQ(rig.settings.value(u"videoPlayer.subtitleSize"_s).toString(), u"large"_s);

    rig.subtitles.setSubtitleSizeRaw(u"Large"_s);
    EXPECT_NEAR(inlinePlayer->subtitleFontSize(), 12.6, 1e-9);
}

// A drag moves the subtitle as it goes; the drop stores a fraction of the
// height that the other player shows at the same relative place, or snaps
// back near the default place.
TEST(VideoPlayerViewModel, droppedSubtitleIsStoredAsAFractionForEveryPlayer) {
    VideoPlayerRig rig;
    const auto fullScreenPlayer = rig.player(kFullScreenPlayer);
    const auto inlinePlayer = rig.player();
    fullScreenPlayer->setAvailableSize(1600, 900);
    inlinePlayer->setAvailableSize(800, 450);
    fullScreenPlayer->setSubtitleHeight(50);
    inlinePlayer->setSubtitleHeight(30);

    fullScreenPlayer->subtitleDragChanged(-90);
    EXPECT_TRUE(fullScreenPlayer->isDraggingSubtitle());
    EXPECT_EQ(fullScreenPlayer->subtitleDisplayedOffset(), -90);
    EXPECT_EQ(inlinePlayer->subtitleDisplayedOffset(), 0) << "a drag in progress is not stored";
    fullScreenPlayer->subtitleDragEnded(-180);
    EXPECT_FALSE(fullScreenPlayer->isDraggingSubtitle());
    EXPECT_NEAR(rig.subtitles.subtitleOffset(), -0.2, 1e-12);
    EXPECT_NEAR(fullScreenPlayer->subtitleDisplayedOffset(), -180, 1e-9);
    EXPECT_NEAR(inlinePlayer->subtitleDisplayedOffset(), -90, 1e-9);
    EXPECT_TRUE(inlinePlayer->canResetSubtitlePosition());

    // Back within max(4 % of 450, 12) = 18 points of the place: 0.
    inlinePlayer->subtitleDragChanged(60);
    inlinePlayer->subtitleDragEnded(75);
    EXPECT_EQ(rig.subtitles.subtitleOffset(), 0);
    EXPECT_FALSE(fullScreenPlayer->canResetSubtitlePosition());
}

// With the controls up the subtitle never goes below its place; with them
// hidden it goes down to 6 points above the picture's bottom.
TEST(VideoPlayerViewModel, subtitleSinksOnlyWhileTheControlsAreHidden) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->setAvailableSize(800, 450);
    player->setSubtitleHeight(30);
    player->appeared();
    player->subtitleDragChanged(200);
    EXPECT_EQ(player->subtitleDisplayedOffset(), 0);
    player->subtitleDragEnded(200);
    EXPECT_EQ(rig.subtitles.subtitleOffset(), 0);

    player->togglePlayPause();
    rig.clock.advance(3s);
    ASSERT_FALSE(player->areControlsVisible());
    EXPECT_NEAR(player->subtitleBottomPadding(), 20.25, 1e-9);
    player->subtitleDragChanged(200);
    EXPECT_NEAR(player->subtitleDisplayedOffset(), 14.25, 1e-9);
    // The top: 6 points below the picture's top edge.
    player->subtitleDragChanged(-1000);
    EXPECT_NEAR(player->subtitleDisplayedOffset(), -(450 - 20.25 - 30 - 6), 1e-9);
    player->subtitleDragEnded(-1000);
    EXPECT_NEAR(rig.subtitles.subtitleOffset(), -(450 - 20.25 - 30 - 6) / 450, 1e-12);
}

// The subtitle going while it is held (its cue ends) ends the drag where it
// was, and the hand goes with it.
TEST(VideoPlayerViewModel, subtitleLeavingDuringADragCommitsIt) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->setAvailableSize(800, 450);
    player->appeared();
    rig.publishTime(12);
    ASSERT_FALSE(player->subtitleText().isEmpty());
    player->subtitleHoverChanged(true);
    EXPECT_EQ(rig.cursors.stack, QList<Qt::CursorShape>{Qt::OpenHandCursor});
    player->subtitleDragChanged(-100);
    EXPECT_EQ(rig.cursors.stack, QList<Qt::CursorShape>{Qt::ClosedHandCursor});
    player->subtitleHoverChanged(false);
    EXPECT_EQ(rig.cursors.stack, QList<Qt::CursorShape>{Qt::ClosedHandCursor}) << "the drag keeps the hand";

    rig.publishTime(25);
    EXPECT_TRUE(player->subtitleText().isEmpty());
    EXPECT_FALSE(player->isDraggingSubtitle());
    EXPECT_NEAR(rig.subtitles.subtitleOffset(), -100.0 / 450, 1e-12);
    EXPECT_TRUE(rig.cursors.stack.isEmpty());
}

// A drag ended away from the subtitle leaves no hand; the double click and
// the menu's reset put it back; a stored offset that is not a number shows
// it at its place and a drag then stores 0.
TEST(VideoPlayerViewModel, resetAndUnreadableOffsets) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->setAvailableSize(800, 450);
    player->subtitleHoverChanged(true);
    player->subtitleDragChanged(-100);
    player->subtitleHoverChanged(false);
    player->subtitleDragEnded(-100);
    EXPECT_TRUE(rig.cursors.stack.isEmpty());
    ASSERT_NE(rig.subtitles.subtitleOffset(), 0);
    player->resetSubtitlePosition();
    EXPECT_EQ(rig.subtitles.subtitleOffset(), 0);
    EXPECT_FALSE(player->canResetSubtitlePosition());

    rig.subtitles.setSubtitleOffset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(player->subtitleDisplayedOffset(), 0);
    player->subtitleDragChanged(-200);
    EXPECT_EQ(player->subtitleDisplayedOffset(), 0);
    player->subtitleDragEnded(-200);
    EXPECT_EQ(rig.subtitles.subtitleOffset(), 0);
}

// The rate menu checks 1× at start; a choice goes to the controller and
// reads back as the label and the spoken value.
TEST(VideoPlayerViewModel, rateMenuChoosesTheControllersRate) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    EXPECT_EQ(player->currentRateIndex(), 1);
    EXPECT_EQ(player->rateText(), u"1×"_s);
    EXPECT_EQ(player->rateTexts(), (QStringList{u"0.75×"_s, u"1×"_s, u"1.25×"_s, u"1.5×"_s, u"2×"_s}));
    QSignalSpy rates(player.get(), &VideoPlayerViewModel::rateChanged);
    player->chooseRate(3);
    EXPECT_EQ(rig.controller.playbackRate(), 1.5F);
    EXPECT_EQ(player->currentRateIndex(), 3);
    EXPECT_EQ(player->rateText(), u"1.5×"_s);
    EXPECT_EQ(player->rateAccessibilityValue(), u"1.5 times"_s);
    EXPECT_EQ(rates.count(), 1);
    player->chooseRate(7);
    EXPECT_EQ(rig.controller.playbackRate(), 1.5F);
}

// Skips go 5 s back and 15 s forward within the video; the toggle hands
// over to the page.
TEST(VideoPlayerViewModel, skipsStayInsideTheVideo) {
    VideoPlayerRig rig;
    const auto player = rig.player();
    player->appeared();
    rig.publishTime(2);
    player->skipBackward();
    EXPECT_EQ(rig.playback().calls.last(), u"seek 0"_s);
    rig.completeSeek();
    rig.publishTime(50);
    player->skipForward();
    EXPECT_EQ(rig.playback().calls.last(), u"seek 60"_s);
    player->toggleFullScreen();
    EXPECT_EQ(rig.fullScreenToggles, 1);
}

// The full-screen keys drive the shared controller; Ctrl with an arrow is
// left to others; Escape and the bar's toggle both leave.
TEST(FullScreenVideoPlayerViewModel, keysDriveTheSharedController) {
    VideoPlayerRig rig;
    const auto content = rig.fullScreenPlayer();
    ASSERT_TRUE(content->player()->isFullScreen());
    content->player()->appeared();
    rig.publishTime(20);

    EXPECT_TRUE(content->handleKey(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(rig.playback().calls.last(), u"seek 50"_s);
    rig.completeSeek();
    EXPECT_TRUE(content->handleKey(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_EQ(rig.playback().calls.last(), u"seek 35"_s);
    rig.completeSeek();
    const qsizetype calls = rig.playback().calls.size();
    EXPECT_FALSE(content->handleKey(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(rig.playback().calls.size(), calls);

    EXPECT_TRUE(content->handleKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(rig.controller.isPlaying());
    EXPECT_FALSE(rig.controller.isPaused());
    EXPECT_TRUE(content->handleKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(rig.exits, 1);
    content->player()->toggleFullScreen();
    EXPECT_EQ(rig.exits, 2);
    EXPECT_EQ(content->player()->fullScreenLabel(), u"Exit Full Screen"_s);
}
