// The back-to-current pill over the cue list, on the offscreen platform.
#include "ui/view/QuickViewHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class VideoBackToCurrentOverlayTest : public testing::Test {
protected:
    // The view starts with the video playing and isFollowPaused not set, the state in which the
    // pill exists but is hidden.
    VideoBackToCurrentOverlayTest() {
        harness.display.setReduceMotion(true);
        harness.loadUi(u"video/VideoBackToCurrentOverlay.qml"_s,
                       {{u"width"_s, 300.0}, {u"height"_s, 600.0}, {u"isPlaying"_s, true}});
    }
    QQuickItem* pill() const { return harness.root()->findChild<QQuickItem*>(u"videoBackToCurrentPill"_s); }

    QuickViewHarness harness;
};

TEST_F(VideoBackToCurrentOverlayTest, showsWhileFollowingIsPausedAndTheVideoPlays) {
    ASSERT_NE(pill(), nullptr);
    EXPECT_FALSE(pill()->isVisible());
    harness.setRootProperty("isFollowPaused", true);
    EXPECT_TRUE(pill()->isVisible());
    // The distance to the bottom edge is 16, measured from the pill's own height; pointing up, it
    // stands 12 below the top instead.
    EXPECT_DOUBLE_EQ(pill()->y(), 600 - pill()->height() - 16) << "pointing down, at the bottom";
    harness.setRootProperty("pointsUp", true);
    EXPECT_DOUBLE_EQ(pill()->y(), 12);
    harness.setRootProperty("isPaused", true);
    EXPECT_FALSE(pill()->isVisible()) << "a paused video hides it";
    harness.setRootProperty("isPaused", false);
    EXPECT_TRUE(pill()->isVisible());

    QSignalSpy activated(harness.root(), SIGNAL(activated()));
    // Emits the pill's own signal by name, without a click, so this checks that the root passes it
    // on exactly once.
    QMetaObject::invokeMethod(pill(), "activated");
    EXPECT_EQ(activated.count(), 1);
}

} // namespace
