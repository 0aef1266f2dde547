/*
 * Checks how a time in seconds becomes an hours:minutes:seconds.milliseconds text, from ordinary
 * values through rounding at unit borders to input that is no usable time.
 */
#include "text/ClockTimestamp.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(ClockTimestamp, roundsToWholeMillisecondsAndCarriesIntoTheNextUnit) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Rounding has to come before the split into units: 59.9996 s is 60,000 ms and reads
    // 00:01:00.000, where rounding the milliseconds last would give 59 seconds and 1000. Hours are
    // not wrapped into days and may take more than two digits, as 360,000 s is 100 hours.
    const Case cases[] = {
        {0, u"00:00:00.000"_s},
        {3725.4, u"01:02:05.400"_s},
        {3730.0, u"01:02:10.000"_s},
        {0.0004, u"00:00:00.000"_s},
        {0.0005, u"00:00:00.001"_s},
        {59.9996, u"00:01:00.000"_s},
        {3599.9999, u"01:00:00.000"_s},
        {360000, u"100:00:00.000"_s},
        // Halves round away from zero.
        {0.0625, u"00:00:00.063"_s},
        {3661.5, u"01:01:01.500"_s},
        {-0.0, u"00:00:00.000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatClockTimestamp(c.seconds), c.expected);
    }
}

TEST(ClockTimestamp, aTimeThatCannotBeOneReadsAsTheStart) {
    // Infinity reads as the start, while a finite time, however large, is held at the bound tested
    // below.
    for (const double seconds : {-1.5, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatClockTimestamp(seconds), u"00:00:00.000"_s);
    }
}

// Beyond any recording the count is held at a bound instead of overflowing
// the millisecond cast.
TEST(ClockTimestamp, aHugeTimeIsHeldAtTheBound) {
    // 1.0e12 s is 277,777,777 hours and 2,800 s, which is 46:40. The value 9.3e15 is chosen near
    // the edge: in milliseconds it is 9.3e18, just past the largest 64-bit integer.
    const QString bound = formatClockTimestamp(1.0e12);
    EXPECT_EQ(bound, u"277777777:46:40.000"_s);
    for (const double seconds : {1.0e13, 9.3e15, 1.0e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatClockTimestamp(seconds), bound);
    }
}
