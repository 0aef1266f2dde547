/*
 * Checks how the bracketed clock at the very start of a transcript line is turned into seconds,
 * and when a line has no time. One table covers the accepted and refused spellings, the other the
 * limits of 64-bit arithmetic.
 */
#include "ui/detail/paragraphs/MeetingLineClock.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

using namespace Qt::Literals::StringLiterals;

TEST(MeetingLineClock, readsTheBracketedClockThatOpensALine) {
    struct Case {
        QString line;
        std::optional<double> expected;
    };
    // [1:02:03] is 3600 + 120 + 3 = 3723. Empty pieces are dropped, so [::12::34] reads as 12:34.
    // A sign belongs to its own piece: [-1:30] is -60 + 30 = -30.
    const Case cases[] = {
        {u"[12:34] Me: hello"_s, 754.0},
        {u"[01:05] Others: hi"_s, 65.0},
        {u"[1:02:03] Anna: later"_s, 3723.0},
        // Hours that do not read count as none.
        {u"[a:12:34] x"_s, 754.0},
        // Four pieces: the first is the hours, the last two minutes and seconds.
        {u"[1:2:3:4]"_s, 3784.0},
        {u"[::12::34]"_s, 754.0},
        {u"[+1:05]"_s, 65.0},
        {u"[-1:30]"_s, -30.0},
        {u"[12]"_s, std::nullopt},
        {u"12:34 Me: no brackets"_s, std::nullopt},
        {u" [12:34] leading space"_s, std::nullopt},
        {u"[12:34 unclosed"_s, std::nullopt},
        {u"[]"_s, std::nullopt},
        {u"[00:05.5]"_s, std::nullopt},
        {u"[00:x5]"_s, std::nullopt},
        {u"[00: 5]"_s, std::nullopt},
        {u"[+:05]"_s, std::nullopt},
        {u"[１２:３４]"_s, std::nullopt},
        // Only the first closing bracket closes the clock.
        {u"[00:07] [00:09]"_s, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(parseMeetingLineClockTime(c.line), c.expected);
    }
}

TEST(MeetingLineClock, aClockTooLargeForSixtyFourBitsHasNoTime) {
    struct Case {
        QString line;
        std::optional<double> expected;
    };
    // Each product and sum must fit: 153722867280912931 minutes times 60 is just above the largest
    // value. Hours too large to hold give no time, unlike hours that are not a number.
    const Case cases[] = {
        {u"[0:0:9223372036854775807]"_s, 9223372036854775807.0},
        {u"[0:1:9223372036854775807]"_s, std::nullopt},
        {u"[0:9223372036854775808]"_s, std::nullopt},
        {u"[153722867280912931:0]"_s, std::nullopt},
        {u"[2562047788015216:0:0]"_s, std::nullopt},
        {u"[99999999999999999999:00:05]"_s, std::nullopt},
        {u"[-9223372036854775808:00:00]"_s, std::nullopt},
        {u"[2562047788015215:00:00]"_s, 2562047788015215.0 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(parseMeetingLineClockTime(c.line), c.expected);
    }
}
