/*
 * Checks the UTC text made from seconds since 1970, including fractions, a time before 1970 and
 * values that no date can express.
 */
#include "diagnostics/InternetDateTime.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(InternetDateTime, printsUtcToTheWholeSecond) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Dropping the fraction means going to the earlier second: -0.5 becomes 23:59:59 of the day
    // before, where cutting towards zero would give midnight of 1970.
    const Case cases[] = {
        {0.0, u"1970-01-01T00:00:00Z"_s},
        {1'772'373'909.0, u"2026-03-01T14:05:09Z"_s},
        // A fraction is dropped, also before 1970.
        {1'772'373'909.999, u"2026-03-01T14:05:09Z"_s},
        {-0.5, u"1969-12-31T23:59:59Z"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"unknown"_s},
        {std::numeric_limits<double>::infinity(), u"unknown"_s},
        {1e300, u"unknown"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatInternetDateTime(c.seconds), c.expected);
    }
}
