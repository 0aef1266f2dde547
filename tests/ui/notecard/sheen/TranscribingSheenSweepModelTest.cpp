// When the sheen text's band sweeps, on a clock the test moves.
#include "ui/qml/notecard/TranscribingSheenSweepModel.h"

#include "fakes/core/FakeClock.h"
#include "ui/design/WorkingCardSheen.h"

#include <gtest/gtest.h>

namespace {

// Starts with a sweep already running, as the model allows motion and runs left to right until
// told otherwise. With a width of 0 nothing runs yet. The clock is declared before the model that
// is built on it, so it is created first and destroyed last.
struct SweepFixture {
    explicit SweepFixture(double width = 224) {
        model.setStyle(TranscribingSheenStyle::toolbarLabel());
        model.layout(width);
        model.moveToWindow(true);
    }
    void settle() { clock.advance(WorkingCardSheenModel::kResizeSettleDelay); }

    FakeClock clock;
    TranscribingSheenSweepModel model{clock};
};

} // namespace

// Each row after the first takes away one condition. Entering the window comes last, so the start
// is counted once, with the width already known. An animated width of -1 means no sweep.
TEST(TranscribingSheenSweepModel, runsOnlyInAWindowAtAWidthAboveZeroWithMotionAllowed) {
    const struct {
        bool inWindow;
        double width;
        bool animates;
        bool sweeps;
    } cases[] = {
        {true, 224, true, true},
        {false, 224, true, false},
        {true, 0, true, false},
        {true, 224, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inWindow << " " << c.width << " " << c.animates);
        FakeClock clock;
        TranscribingSheenSweepModel model(clock);
        model.update(c.animates, false);
        model.layout(c.width);
        model.moveToWindow(c.inWindow);
        EXPECT_EQ(model.sweep().has_value(), c.sweeps);
        EXPECT_EQ(model.restartCount(), c.sweeps ? 1 : 0);
        EXPECT_EQ(model.animatedWidth(), c.sweeps ? c.width : -1);
    }
}

TEST(TranscribingSheenSweepModel, aWidthChangeBelowHalfAPointKeepsTheSweepOfTheOldWidth) {
    SweepFixture f;
    const std::optional<TranscribingSheenSweep> before = f.model.sweep();
    ASSERT_TRUE(before);
    f.model.layout(224.3);
    f.settle();
    EXPECT_EQ(f.model.sweep(), before);
    EXPECT_EQ(f.model.restartCount(), 1);
    EXPECT_FALSE(f.model.isSettlingResize());

    // Small steps that add up to half a point count against the sweep's width.
    f.model.layout(224.5);
    EXPECT_TRUE(f.model.isSettlingResize());
    f.settle();
    EXPECT_EQ(f.model.restartCount(), 2);
    EXPECT_EQ(f.model.animatedWidth(), 224.5);
}

TEST(TranscribingSheenSweepModel, aResizeRestartsOnceTheWidthHasHeldStill) {
    SweepFixture f;
    const std::optional<TranscribingSheenSweep> before = f.model.sweep();
    f.model.layout(180);
    f.clock.advance(WorkingCardSheenModel::kResizeSettleDelay / 2);
    f.model.layout(120);
    f.clock.advance(WorkingCardSheenModel::kResizeSettleDelay / 2);
    // Still dragging: the old sweep runs on across the old width.
    EXPECT_EQ(f.model.sweep(), before);
    // A full delay has now passed since 180 but only half of one since 120, so this fails if a new
    // width does not begin the wait again.
    EXPECT_EQ(f.model.restartCount(), 1);

    f.settle();
    ASSERT_TRUE(f.model.sweep());
    EXPECT_EQ(f.model.restartCount(), 2);
    EXPECT_EQ(f.model.sweep(), TranscribingSheenStyle::toolbarLabel().sweep(120, false));
    EXPECT_FALSE(f.model.isSettlingResize());
}

TEST(TranscribingSheenSweepModel, aResizeThatReturnsToTheSweepsWidthDoesNotRestart) {
    SweepFixture f;
    f.model.layout(200);
    // Back at the running sweep's width there is nothing to rebuild, and a restart would make the
    // band jump.
    f.model.layout(224);
    f.settle();
    EXPECT_EQ(f.model.restartCount(), 1);
}

TEST(TranscribingSheenSweepModel, growingFromNoWidthStartsAtOnceAndShrinkingToNoneStops) {
    SweepFixture f(0);
    EXPECT_FALSE(f.model.sweep());
    // No sweep is running that a drag could disturb, so there is no wait: the clock has not moved
    // when the sweep is read.
    f.model.layout(80);
    ASSERT_TRUE(f.model.sweep());
    EXPECT_EQ(f.model.sweep()->bandWidth, 44);

    f.model.layout(0);
    // The stop is read after the delay, so stopping at once and stopping on settling both pass.
    f.settle();
    EXPECT_FALSE(f.model.sweep());
    EXPECT_EQ(f.model.animatedWidth(), -1);
}

TEST(TranscribingSheenSweepModel, reduceMotionAndDirectionRestartAtOnceAndLeavingTheWindowStops) {
    SweepFixture f;
    f.model.update(false, false);
    EXPECT_FALSE(f.model.sweep());
    f.model.update(true, false);
    ASSERT_TRUE(f.model.sweep());
    // Stopping adds nothing to the count; the new start does.
    EXPECT_EQ(f.model.restartCount(), 2);

    f.model.update(true, true);
    ASSERT_TRUE(f.model.sweep());
    EXPECT_EQ(f.model.restartCount(), 3);
    EXPECT_GT(f.model.sweep()->fromX, f.model.sweep()->toX);
    // Repeating the same settings must leave the running band alone.
    f.model.update(true, true);
    EXPECT_EQ(f.model.restartCount(), 3);

    // A resize waiting to settle ends with the window.
    f.model.layout(100);
    ASSERT_TRUE(f.model.isSettlingResize());
    f.model.moveToWindow(false);
    EXPECT_FALSE(f.model.sweep());
    EXPECT_FALSE(f.model.isSettlingResize());
    EXPECT_EQ(f.clock.pendingTimerCount(), 0);
    // Coming back starts at the last laid-out width, 100, without waiting out the cancelled
    // resize.
    f.model.moveToWindow(true);
    ASSERT_TRUE(f.model.sweep());
    EXPECT_EQ(f.model.animatedWidth(), 100);
}
