/*
 * Checks the layout arithmetic of the video player and its clock and rate texts with plain
 * numbers, without creating any window. The subtitle tests follow one chain: the bottom padding
 * goes into subtitleOffsetRange, and such a range limits both the offset drawn during a drag and
 * the one stored after a drop. Offsets are negative upwards. Stored offsets are fractions of the
 * picture's height, while drags and drawn offsets are in points.
 */
#include "ui/players/VideoPlayerLayout.h"
#include "ui/players/VideoPlayerTexts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;
namespace Layout = VideoPlayerLayout;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(VideoPlayerLayout, fitsThePictureIntoItsSpace) {
    struct Case {
        QSizeF space;
        double ratio;
        QSizeF fitted;
    };
    // The tighter side decides: at 16:9 a space of 1000 x 500 is limited by its height, 500 * 16 /
    // 9 = 888.9, and 1000 x 1000 by its width, 1000 * 9 / 16 = 562.5. The ratio is first held
    // between 9:16 and 7:3, so 3.0 gives 1000 * 3 / 7 = 428.6.
    const Case cases[] = {
        {{1000, 500}, 16.0 / 9.0, {888.888888888889, 500}},
        {{1000, 1000}, 16.0 / 9.0, {1000, 562.5}},
        // 0.3 draws as 9:16, 3.0 as 7:3.
        {{1000, 1000}, 0.3, {562.5, 1000}},
        {{1000, 1000}, 3.0, {1000, 428.571428571429}},
        {{1000, 1000}, 0.5625, {562.5, 1000}},
        // No usable ratio: 16:9.
        {{1000, 1000}, 0, {1000, 562.5}},
        {{1000, 1000}, -2, {1000, 562.5}},
        {{1000, 1000}, kNaN, {1000, 562.5}},
        {{1000, 1000}, kInfinity, {1000, 562.5}},
        // No space: no picture.
        {{0, 500}, 16.0 / 9.0, {0, 0}},
        {{1000, -1}, 16.0 / 9.0, {0, 0}},
        {{kNaN, 500}, 16.0 / 9.0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.space.width() << "x" << c.space.height() << " at " << c.ratio);
        const QSizeF fitted = Layout::fittedVideoSize(c.space, c.ratio);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9);
    }
}

// The compact bar starts below 480 points of layout width.
TEST(VideoPlayerLayout, controlBarIsCompactBelow480) {
    struct Case {
        VideoPlayerDisplayMode mode;
        double width;
        bool compact;
        double buttonSpacing;
        double stackSpacing;
        double horizontalPadding;
        double topPadding;
        double bottomPadding;
    };
    // 480 itself is no longer compact. Of the measures, only the button spacing follows the width;
    // the others depend on the display mode alone.
    const Case cases[] = {
        {VideoPlayerDisplayMode::inline_, 479, true, 14, 10, 16, 36, 12},
        {VideoPlayerDisplayMode::inline_, 480, false, 20, 10, 16, 36, 12},
        {VideoPlayerDisplayMode::fullScreen, 479, true, 14, 16, 32, 64, 24},
        {VideoPlayerDisplayMode::fullScreen, 1440, false, 20, 16, 32, 64, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Layout::ControlBarMetrics metrics = Layout::controlBarMetrics(c.mode, c.width);
        EXPECT_EQ(metrics.isCompact, c.compact);
        EXPECT_EQ(metrics.buttonSpacing, c.buttonSpacing);
        EXPECT_EQ(metrics.stackSpacing, c.stackSpacing);
        EXPECT_EQ(metrics.horizontalPadding, c.horizontalPadding);
        EXPECT_EQ(metrics.topPadding, c.topPadding);
        EXPECT_EQ(metrics.bottomPadding, c.bottomPadding);
    }
}

TEST(VideoPlayerLayout, subtitlePaddingFollowsTheControls) {
    using Mode = VideoPlayerDisplayMode;
    // The expected values fit a share of the size with a lower bound. With the controls up, 11 %
    // of 1080 is 118.8, but 11 % of 900 is only 99 and gives way to 112. With them hidden, 4.5 %
    // of 500 is 22.5, and a height of 100 falls back to 10.
    EXPECT_EQ(Layout::subtitleBottomPadding(Mode::inline_, 500, true), 94);
    EXPECT_EQ(Layout::subtitleBottomPadding(Mode::fullScreen, 900, true), 112);
    EXPECT_NEAR(Layout::subtitleBottomPadding(Mode::fullScreen, 1080, true), 118.8, 1e-9);
    EXPECT_NEAR(Layout::subtitleBottomPadding(Mode::inline_, 500, false), 22.5, 1e-9);
    EXPECT_EQ(Layout::subtitleBottomPadding(Mode::fullScreen, 100, false), 10);
    EXPECT_NEAR(Layout::subtitleHorizontalPadding(1000), 55, 1e-9);
    EXPECT_EQ(Layout::subtitleHorizontalPadding(100), 12);
}

// With the controls up the text never sinks below its place; with them
// hidden it reaches 6 points above the bottom; it rises to 6 points below
// the top.
TEST(VideoPlayerLayout, subtitleStaysInsideThePicture) {
    // Upwards there is room for the height less the padding, the text and the 6-point margin: 500
    // - 94 - 40 - 6 = 360. With the controls hidden it is 500 - 22.5 - 40 - 6 = 431.5, and
    // downwards 22.5 - 6 = 16.5.
    const Layout::OffsetRange up = Layout::subtitleOffsetRange(500, 94, 40, true);
    EXPECT_EQ(up, (Layout::OffsetRange{-360, 0}));
    const Layout::OffsetRange hidden = Layout::subtitleOffsetRange(500, 22.5, 40, false);
    EXPECT_NEAR(hidden.lower, -431.5, 1e-9);
    EXPECT_NEAR(hidden.upper, 16.5, 1e-9);
    // A subtitle taller than its room cannot move.
    EXPECT_EQ(Layout::subtitleOffsetRange(100, 94, 40, true), (Layout::OffsetRange{0, 0}));
    // A padding of 4 is already inside the 6-point margin; the upper end stops at 0 and does not
    // turn negative.
    EXPECT_EQ(Layout::subtitleOffsetRange(100, 4, 0, false).upper, 0);

    struct Case {
        double height;
        double stored;
        double drag;
        double shown;
    };
    // The stored fraction times the height plus the drag, held within the range: -0.2 * 500 - 30 =
    // -130, while -2 * 500 = -1000 stops at -360. Input that is not finite draws the subtitle at
    // its default place.
    const Case cases[] = {
        {500, -0.2, 0, -100},
        {500, -0.2, -30, -130},
        {500, 0.1, 0, 0},          // below the place while the controls show
        {500, -2, 0, -360},        // above the top
        {500, kNaN, 10, 0},
        {500, -0.2, kInfinity, 0},
        {0, -0.2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " + " << c.drag);
        EXPECT_NEAR(Layout::displayedSubtitleOffset(c.height, c.stored, c.drag, up), c.shown, 1e-9);
    }
}

// A drop within max(4 % of the height, 12 points) of the default place
// stores 0; further it stores the fraction of the height, kept in range.
TEST(VideoPlayerLayout, droppedSubtitleSnapsBackNearItsPlace) {
    const Layout::OffsetRange range{-400, 16};
    struct Case {
        double height;
        double stored;
        double translation;
        double committed;
    };
    // The drop point is limited to the range first and compared with the snap distance afterwards.
    // A drag of 40 is cut to 16, which is within 20, and stores 0; compared uncut, it would have
    // missed the snap. Otherwise the result is divided by the height: (-0.2 * 500 + 50) / 500 =
    // -0.1.
    const Case cases[] = {
        {500, 0, -20, 0},        // 20 <= 4 % of 500
        {500, 0, -20.5, -0.041}, // just past it
        {200, 0, -12, 0},        // 12-point floor above 4 % of 200
        {200, 0, -13, -0.065},
        {500, -0.2, 50, -0.1},
        {500, -0.2, 95, 0},      // back near the place
        {500, 0, -900, -0.8},    // kept inside the picture
        {500, 0, 40, 0},         // 16 points down is near the place
        {500, kNaN, -100, 0},
        {500, 0, kNaN, 0},
        {0, -0.2, -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << ": " << c.stored << " + " << c.translation);
        EXPECT_NEAR(Layout::committedSubtitleOffset(c.height, c.stored, c.translation, range), c.committed, 1e-12);
    }
}

TEST(VideoPlayerTexts, clockAndRateTexts) {
    struct ClockCase {
        double seconds;
        QString text;
    };
    // Seconds are cut off, not rounded, so 59.99 still reads 00:59. Hours appear from 3600 on,
    // without a leading zero. Negative, non-finite and absurdly large times read as zero.
    const ClockCase clocks[] = {
        {0, u"00:00"_s},       {59.99, u"00:59"_s},      {307, u"05:07"_s},     {3599.9, u"59:59"_s},
        {3600, u"1:00:00"_s},  {3723, u"1:02:03"_s},     {36000, u"10:00:00"_s}, {kNaN, u"00:00"_s},
        {-4, u"00:00"_s},      {kInfinity, u"00:00"_s},  {1e300, u"00:00"_s},
    };
    for (const ClockCase& c : clocks) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatPlaybackClock(c.seconds), c.text);
    }
    QStringList rates;
    QStringList values;
    // Walking the constant itself also pins which rates are offered and in what order.
    for (const float rate : kVideoPlaybackRates) {
        rates.append(formatPlaybackRate(rate));
        values.append(VideoPlayerTexts::playbackSpeedValue(rate));
    }
    EXPECT_EQ(rates, (QStringList{u"0.75×"_s, u"1×"_s, u"1.25×"_s, u"1.5×"_s, u"2×"_s}));
    EXPECT_EQ(values, (QStringList{u"0.75 times"_s, u"1 times"_s, u"1.25 times"_s, u"1.5 times"_s, u"2 times"_s}));
}
