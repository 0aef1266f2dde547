/*
 * Checks, with one table of cases per rule, when a measured duration counts as equal to a stored
 * one and how a duration is read from timestamped text. Both rules are called with plain values,
 * so no media file is needed.
 */
#include "import/MediaDurationRules.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

// 1 % of the stored duration, never below 5 s nor above 30 s.
TEST(MediaDurationRules, durationsAgreeWithinTheClampedTolerance) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double stored;
        double measured;
        bool agree;
    };
    // 1 % of 3600 is 36, cut to 30, so 3630 agrees and 3630.5 does not; 1 % of 300 is 3, raised to
    // 5. A zero, negative, NaN or infinite value makes the pair disagree, even 0 with 0.
    const Case cases[] = {
        {3600, 3630, true}, {3600, 3630.5, false}, {3600, 3569, false},
        {300, 305, true},   {300, 305.5, false},   {300, 295, true},
        {1000, 1010, true}, {1000, 1010.5, false}, {10, 14, true},
        {0, 0, false},      {-5, -5, false},       {60, 0, false},
        {nan, 60, false},   {60, infinity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " vs " + std::to_string(c.measured));
        EXPECT_EQ(durationsAgree(c.stored, c.measured), c.agree);
    }
}

TEST(MediaDurationRules, timestampedDurationIsTheLatestEndOfATimedLine) {
    struct Case {
        const char* name;
        QString text;
        std::optional<double> duration;
    };
    // In the first case the earlier line ends at 62.5 s and the later one at 20 s, so the maximum
    // counts, not the last line read.
    const Case cases[] = {
        {"hours, out of order",
         u"[00:00:00.000 --> 00:01:02.500] Hello\n[00:00:10.000 --> 00:00:20.000] again\n"_s, 62.5},
        {"without hours", u"[00:00.000 --> 00:04.000] text"_s, 4.0},
        {"past an hour", u"[01:00:00.000 --> 01:00:01.250] late"_s, 3601.25},
        {"untimed lines ignored", u"Speaker 1\n[00:00:05.000 --> 00:00:07.000] yes\nnot [00:09:00.000 --> x]"_s, 7.0},
        {"a broken time", u"[00:00:05.000 --> 00:xx:07.000] broken"_s, std::nullopt},
        {"no timed line", u"just text"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timestampedTextDuration(c.text), c.duration);
    }
}
