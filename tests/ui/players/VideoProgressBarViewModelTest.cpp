// The video player's seek bar: what it draws, the seek a press asks for and
// its log line, and how long it keeps showing a requested time, on the fake
// clock. The view offscreen: the pointer on it seeks through the model.

#include "ui/players/MinuteClockFormat.h"
#include "ui/players/VideoProgressBarViewModel.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/view/QuickViewHarness.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// NaN makes every ordered comparison false, so a check such as "duration <= 0" does not catch it;
// the cases below give it to both the formatter and the bar.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

class VideoProgressBarTest : public ::testing::Test {
protected:
    // A width of 200 and a duration of 100 make each unit of x worth half a second, so a press at
    // x = 150 asks for 75 s. Tests that set neither rely on these numbers.
    VideoProgressBarTest() {
        bar.onSeek = [this](double seconds) { seeks.push_back(seconds); };
        bar.setBarWidth(200);
        bar.setDuration(100);
    }

    // A press and release at `x`.
    void clickAt(double x) {
        // The press alone seeks nowhere; the seek is made by dragEnded, from the x it is given.
        bar.dragChanged(x);
        bar.dragEnded(x);
    }

    // Declared before the bar, so it exists when the bar is built on it and is destroyed after it.
    FakeClock clock;
    VideoProgressBarViewModel bar {{clock, clock}};
    std::vector<double> seeks;
};

} // namespace

TEST(MinuteClockFormat, givesMinutesSecondsAndMillisecondsTruncated) {
    struct Case {
        double seconds;
        QString text;
    };
    // Digits past the millisecond are cut, not rounded: 59.9996 stays at 0:59.999 and does not
    // turn into 1:00.000. Minutes run on past 60, as 3725.5 = 62 * 60 + 5.5 shows. The huge value
    // stops at the largest 64-bit count of seconds, 9223372036854775807, which is
    // 153722867280912930 minutes and 7 seconds.
    const Case cases[] = {
        {0, u"0:00.000"_s},
        {0.999, u"0:00.999"_s},
        {0.9999, u"0:00.999"_s},
        {83.25, u"1:23.250"_s},
        {3725.5, u"62:05.500"_s},
        {59.9996, u"0:59.999"_s},
        {kNoNumber, u"-:--.---"_s},
        {std::numeric_limits<double>::infinity(), u"-:--.---"_s},
        {1e300, u"153722867280912930:07.000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatMinuteClockWithMillis(c.seconds), c.text);
    }
}

TEST_F(VideoProgressBarTest, drawsTheFractionWithTheThumbKeptInsideTheBar) {
    struct Case {
        double width;
        double time;
        double duration;
        double fraction;
        double fill;
        double thumb;
    };
    // The thumb is 10 wide and centred on the end of the fill, then kept between 0 and width - 10.
    // At 50 of 100 the fill is 100 and the thumb starts at 100 - 5 = 95; at 99 it would start at
    // 193 and is held at 190; at 1 it would start at -3 and is held at 0.
    const Case cases[] = {
        {200, 0, 100, 0, 0, 0},
        {200, 1, 100, 0.01, 2, 0},
        {200, 50, 100, 0.5, 100, 95},
        {200, 99, 100, 0.99, 198, 190},
        {200, 100, 100, 1, 200, 190},
        // Past the end the fraction and the fill are not capped.
        {200, 120, 100, 1.2, 240, 190},
        // A bar narrower than the thumb keeps it at the start.
        {8, 50, 100, 0.5, 4, 0},
        {8, 100, 100, 1, 8, 0},
        {10, 100, 100, 1, 10, 0},
        // No length: an empty bar.
        {200, 50, 0, 0, 0, 0},
        {200, 50, -3, 0, 0, 0},
        {200, 50, kNoNumber, 0, 0, 0},
    };
    // One bar serves all cases. No drag or seek is pending on it, so the fraction comes from the
    // current time alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " of " << c.duration << " on " << c.width);
        bar.setBarWidth(c.width);
        bar.setDuration(c.duration);
        bar.setCurrentTime(c.time);
        EXPECT_DOUBLE_EQ(bar.displayedFraction(), c.fraction);
        EXPECT_DOUBLE_EQ(bar.fillWidth(), c.fill);
        EXPECT_DOUBLE_EQ(bar.thumbOffset(), c.thumb);
    }
    EXPECT_EQ(VideoProgressBarViewModel::thumbOffsetFor(0, 0.5), 0.0);
}

TEST_F(VideoProgressBarTest, aClickSeeksThereLogsItAndShowsTheTargetUntilTheTimeCatchesUp) {
    bar.setCurrentTime(10);
    LogCapture log;
    QSignalSpy dragging(&bar, &VideoProgressBarViewModel::isDraggingChanged);
    clickAt(150);
    EXPECT_EQ(seeks, std::vector<double>{75.0});
    EXPECT_EQ(log.lines(), QStringList{u"📍 [PROGRESSBAR] User clicked at progress: 75.00%, calculated time: "
                                       u"1:15.000, duration used: 1:40.000"_s});
    // One change to dragging at the press, one back at the release.
    EXPECT_EQ(dragging.count(), 2);
    EXPECT_FALSE(bar.isDragging());
    EXPECT_EQ(bar.seekTargetTime(), 75.0);
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_DOUBLE_EQ(bar.displayedFraction(), 0.75);

    // Still the old time, then one not yet close enough: the target stays.
    for (const double time : {10.2, 74.5}) {
        bar.setCurrentTime(time);
        EXPECT_DOUBLE_EQ(bar.displayedFraction(), 0.75);
    }
    // 74.6 is 0.4 s from the target and ends it, while 74.5 above, exactly half a second away, did
    // not: the tolerance leaves out its own limit.
    bar.setCurrentTime(74.6);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
    EXPECT_FALSE(bar.isTimerRunning());
    EXPECT_DOUBLE_EQ(bar.displayedFraction(), 0.746);
    // The timer is gone from the clock as well, not just reported as stopped.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(VideoProgressBarTest, aClickAtTheFarRightSeeksToTheDurationAndEndsHalfASecondBeforeIt) {
    // x = 250 lies beyond the 200 wide bar and is clamped to its end, so the seek asks for 100 s
    // and no more.
    clickAt(250);
    EXPECT_EQ(seeks, std::vector<double>{100.0});
    bar.setCurrentTime(99.4);
    EXPECT_EQ(bar.seekTargetTime(), 100.0);
    // Here exactly half a second is enough, unlike 74.5 for a target of 75: a video may stop
    // publishing just short of its duration, and a target at the very end must still be met.
    bar.setCurrentTime(99.5);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
}

// A paused video publishes the time once when its seek completes: within
// the tolerance the target ends at once, else the timer ends it between 2.0
// and 2.5 s after the click.
TEST_F(VideoProgressBarTest, aPausedSeekEndsOnItsTimeOrOnTheTimerWithinTwoAndAHalfSeconds) {
    clickAt(100);
    bar.setCurrentTime(50.4);
    EXPECT_FALSE(bar.seekTargetTime().has_value());

    clickAt(100);
    // 3 s from the target, so this time does not end it and the rest is left to the timer.
    bar.setCurrentTime(47);
    EXPECT_EQ(bar.seekTargetTime(), 50.0);
    clock.advance(2.0);
    // At 2.0 s the seek is not older than the bound yet.
    EXPECT_EQ(bar.seekTargetTime(), 50.0);
    clock.advance(0.499);
    EXPECT_EQ(bar.seekTargetTime(), 50.0);
    // The tick at 2.5 s is the first to find the seek older than 2.0 s. The bar then falls back to
    // the last published time, 47 of 100.
    clock.advance(0.001);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
    EXPECT_DOUBLE_EQ(bar.displayedFraction(), 0.47);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(VideoProgressBarTest, aTimeArrivingAfterTheBoundEndsTheTargetWhereverItIs) {
    clickAt(100);
    clock.advance(0.1);
    bar.setCurrentTime(20);
    EXPECT_TRUE(bar.seekTargetTime().has_value());
    // The timer is not the only one to notice: a time published past the
    // bound ends the target between two ticks.
    clock.setMonotonicSeconds(clock.monotonicSeconds() + 2.05);
    // The seek is now 0.1 + 2.05 = 2.15 s old, so its age ends the target although 21 is 29 s away
    // from it.
    bar.setCurrentTime(21);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
}

TEST_F(VideoProgressBarTest, draggingClampsAtBothEndsAndIgnoresTheTime) {
    bar.setCurrentTime(30);
    struct Step {
        double x;
        double fraction;
    };
    // On the 200 wide bar 60 gives 0.3 and 20 gives 0.1; -40 and 500 lie outside and are held at 0
    // and 1.
    const Step steps[] = {{-40, 0}, {60, 0.3}, {500, 1}, {20, 0.1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        bar.dragChanged(step.x);
        EXPECT_TRUE(bar.isDragging());
        EXPECT_EQ(bar.thumbDiameter(), 14.0);
        EXPECT_DOUBLE_EQ(bar.displayedFraction(), step.fraction);
        // The time moves on under the drag, from 30 to 34 over the four steps, and the drawn
        // fraction must not follow it.
        bar.setCurrentTime(bar.currentTime() + 1);
        EXPECT_DOUBLE_EQ(bar.displayedFraction(), step.fraction);
    }
    EXPECT_TRUE(seeks.empty());
    // The release counts with its own x: -10 is clamped to 0 s, whereas the last move, at 20,
    // would have given 10 s.
    bar.dragEnded(-10);
    EXPECT_EQ(seeks, std::vector<double>{0.0});
    EXPECT_EQ(bar.thumbDiameter(), 10.0);
}

TEST_F(VideoProgressBarTest, aPressWhileASeekIsPendingShowsTheDragThenReplacesTheTarget) {
    clickAt(100);
    clock.advance(1.5);
    bar.dragChanged(40);
    // The old target stays behind the drag.
    EXPECT_EQ(bar.seekTargetTime(), 50.0);
    // A drag comes before a pending target, and a target before the current time: 40 of 200 is
    // drawn, not the 50 s still asked for.
    EXPECT_DOUBLE_EQ(bar.displayedFraction(), 0.2);
    bar.dragChanged(160);
    bar.dragEnded(160);
    EXPECT_EQ(seeks, (std::vector<double>{50.0, 80.0}));
    EXPECT_EQ(bar.seekTargetTime(), 80.0);
    // The new target gets its own two seconds.
    clock.advance(2.0);
    // By now 3.5 s have passed since the first click, so a bound still counted from there would
    // have ended this target.
    EXPECT_EQ(bar.seekTargetTime(), 80.0);
    clock.advance(0.5);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
}

TEST_F(VideoProgressBarTest, withoutALengthAClickInTheMiddleLogsHalfAndSeeksToZero) {
    for (const double duration : {0.0, -5.0}) {
        SCOPED_TRACE(duration);
        // The fixture's bar and list serve both rounds, so the first round's seek must not be
        // counted in the second.
        seeks.clear();
        bar.setDuration(duration);
        LogCapture log;
        clickAt(100);
        // The progress comes from the pointer, 100 of 200, but without a positive duration there
        // is no time to take half of, so the seek goes to 0.
        EXPECT_EQ(seeks, std::vector<double>{0.0});
        // Must stop the test on failure, as first() may not be called on an empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(
            u"📍 [PROGRESSBAR] User clicked at progress: 50.00%, calculated time: 0:00.000, duration used: "_s));
    }
}

TEST_F(VideoProgressBarTest, theScrubberSeeksWithoutATarget) {
    // Takes seconds, not an x on the bar, and hands them on as they are.
    bar.scrubberSeek(42);
    EXPECT_EQ(seeks, std::vector<double>{42.0});
    EXPECT_FALSE(bar.seekTargetTime().has_value());
    EXPECT_FALSE(bar.isTimerRunning());
}

TEST_F(VideoProgressBarTest, disappearingStopsTheTimerButKeepsTheTarget) {
    clickAt(100);
    bar.disappear();
    EXPECT_FALSE(bar.isTimerRunning());
    clock.advance(5.0);
    EXPECT_EQ(bar.seekTargetTime(), 50.0);
    // With the timer stopped nothing checked the seek's age for 5 s. The next published time does,
    // and ends the target although 10 is 40 s away from it.
    bar.setCurrentTime(10);
    EXPECT_FALSE(bar.seekTargetTime().has_value());
}

TEST_F(VideoProgressBarTest, aCancelledPressSeeksNowhere) {
    bar.dragChanged(60);
    bar.dragCancelled();
    EXPECT_FALSE(bar.isDragging());
    EXPECT_TRUE(seeks.empty());
    EXPECT_FALSE(bar.seekTargetTime().has_value());
}

TEST_F(VideoProgressBarTest, announcesOnlyRealChanges) {
    bar.setCurrentTime(10);
    // The spies come after the first time is set, so that change is not counted. The repeated
    // duration and width are those of the fixture's constructor.
    QSignalSpy display(&bar, &VideoProgressBarViewModel::displayChanged);
    QSignalSpy time(&bar, &VideoProgressBarViewModel::currentTimeChanged);
    bar.setCurrentTime(10);
    bar.setDuration(100);
    bar.setBarWidth(200);
    EXPECT_EQ(display.count(), 0);
    EXPECT_EQ(time.count(), 0);
    bar.setCurrentTime(20);
    EXPECT_EQ(display.count(), 1);
    EXPECT_EQ(time.count(), 1);
}

namespace {

// The model is given its time and duration before the view loads, but no width: that has to come
// from the view itself.
struct ProgressBarViewRig : QuickViewHarness {
    ProgressBarViewRig() {
        bar.onSeek = [this](double seconds) { seeks.push_back(seconds); };
        bar.setDuration(60);
        bar.setCurrentTime(15);
        loadUi(u"players/VideoProgressBar.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&bar)}}, QSize(300, 24));
    }
    // The view is a member of the base and would outlive the bar it draws from, since a derived
    // class's members are destroyed first. Dropping it here keeps the QML from reading a destroyed
    // model.
    ~ProgressBarViewRig() { view.reset(); }

    QPoint at(double x) const { return QPoint(int(x), 12); }

    FakeClock clock;
    VideoProgressBarViewModel bar {{clock, clock}};
    std::vector<double> seeks;
};

} // namespace

TEST(VideoProgressBarView, drawsFromTheModelAndSeeksWhereThePressEnds) {
    ProgressBarViewRig rig;
    // Nothing in the rig sets this width, so 300 shows that the view reported its own.
    EXPECT_EQ(rig.bar.barWidth(), 300.0);
    QQuickItem* fill = rig.item(u"videoProgressFill"_s);
    QQuickItem* thumb = rig.item(u"videoProgressThumb"_s);
    ASSERT_TRUE(fill && thumb);
    // 15 of 60 s on 300 is 75, and the thumb starts half its 10 before that, at 70.
    EXPECT_DOUBLE_EQ(fill->width(), 75.0);
    EXPECT_DOUBLE_EQ(thumb->x(), 70.0);

    QTest::mousePress(rig.view.get(), Qt::LeftButton, Qt::NoModifier, rig.at(60));
    rig.settle();
    EXPECT_TRUE(rig.bar.isDragging());
    QTest::mouseMove(rig.view.get(), rig.at(150));
    rig.settle();
    EXPECT_DOUBLE_EQ(fill->width(), 150.0);
    // The move redraws the fill but seeks nowhere; the release at 150 of 300 then asks for half of
    // 60 s.
    EXPECT_TRUE(rig.seeks.empty());
    QTest::mouseRelease(rig.view.get(), Qt::LeftButton, Qt::NoModifier, rig.at(150));
    rig.settle();
    EXPECT_EQ(rig.seeks, std::vector<double>{30.0});
    EXPECT_FALSE(rig.bar.isDragging());
    EXPECT_EQ(rig.bar.seekTargetTime(), 30.0);

    // The screen reader's stand-in is there for the keyboard too.
    QQuickItem* scrubber = rig.item(u"videoProgressScrubber"_s);
    ASSERT_TRUE(scrubber);
    EXPECT_EQ(scrubber->property("duration").toDouble(), 60.0);
    EXPECT_EQ(scrubber->property("step").toDouble(), 15.0);
}
