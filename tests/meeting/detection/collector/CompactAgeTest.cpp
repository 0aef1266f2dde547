// The compact ages of the diagnostics lines: truncation, the unit bounds and
// ages that cannot be meant.

#include "diagnostics/CompactAge.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(CompactAge, truncatesIntoTheLargestUnitThatFits) {
    struct Case {
        double seconds;
        QString expected;
    };
    const Case cases[] = {
        {0.0, u"0s"_s},
        {0.99, u"0s"_s},
        {45.0, u"45s"_s},
        {59.999, u"59s"_s},
        {60.0, u"1m"_s},
        {90.0, u"1m"_s},
        {3599.9, u"59m"_s},
        {3600.0, u"1h"_s},
        {7200.0 + 59 * 60, u"2h"_s},
        {86399.0, u"23h"_s},
        {86400.0, u"1d"_s},
        {3 * 86400.0 + 5, u"3d"_s},
        {400 * 86400.0, u"400d"_s},
        // A clock read out of order gives a negative age.
        {-0.5, u"0s"_s},
        {-120.0, u"0s"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatCompactAge(c.seconds), c.expected);
    }
}

TEST(CompactAge, givesDaysForAnAgeBeyondAnyClock) {
    const QString age = formatCompactAge(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(age.endsWith(u'd')) << age.toStdString();
    EXPECT_EQ(formatCompactAge(1e300), age);
}
