/*
 * Checks how subtitle cues are read from timestamped text, written back to it, stored as JSON and
 * compared. Parsing hands out a new id for each cue, so the text tests go through parsedCues,
 * which drops the id, and the identity tests work on the segments themselves. The clock reader is
 * tested alone, and the round-trip test joins writer and parser to show what the pair changes:
 * times move to the nearest millisecond, text is trimmed and blank cues vanish.
 */
#include "ui/video/EditableSubtitleSegment.h"

#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A cue without its id. A parsed segment has an id no expected value could name, so whole segments
// cannot be compared with a table. The defaulted comparison is exact on the times too.
struct ParsedCue {
    QString text;
    double startTime;
    double endTime;
    bool operator==(const ParsedCue&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParsedCue. The stream keeps its default six significant digits: two times that differ by less
// can fail the comparison and still print alike.
void PrintTo(const ParsedCue& cue, std::ostream* out) {
    *out << cue.text.toStdString() << " " << cue.startTime << "-" << cue.endTime;
}

// Keeps the order the parser gives, so the expected lists also check the sorting.
QList<ParsedCue> parsedCues(const QString& text) {
    QList<ParsedCue> cues;
    for (const auto& segment : EditableSubtitleSegment::parseTimestampedSegments(text)) {
        cues.append({segment.text, segment.startTime, segment.endTime});
    }
    return cues;
}

}  // namespace

TEST(EditableSubtitleSegment, parsesEntriesOfTheTimestampedText) {
    struct Case {
        const char* name;
        QString text;
        QList<ParsedCue> expected;
    };
    // In the sorting case three cues start at 5: b ends at 6 and goes first, while c and d both
    // end at 9 and stay in the order of the text. Spans of zero length (5 to 5) or running
    // backwards (10 to 9) are dropped without stopping the parse. The lone stamp ends "one", and
    // the "two" after it belongs to no cue.
    const QList<Case> cases = {
        {"two lines",
         u"[00:00:01.000 --> 00:00:02.500] Hello\n[00:00:02.500 --> 00:00:04.000] World"_s,
         {{u"Hello"_s, 1.0, 2.5}, {u"World"_s, 2.5, 4.0}}},
        {"an unstamped line joins the cue above, ends trimmed",
         u"[00:00:01.000 --> 00:00:02.000]   first line\nsecond line  \n\n[00:00:03.000 --> 00:00:04.000] next"_s,
         {{u"first line\nsecond line"_s, 1.0, 2.0}, {u"next"_s, 3.0, 4.0}}},
        {"no span and blank text are dropped, the rest parses",
         u"[00:00:05.000 --> 00:00:05.000] x\n[00:00:06.000 --> 00:00:07.000]   \n"
         u"[00:00:08.000 --> 00:00:09.000] kept\n[00:00:10.000 --> 00:00:09.000] backwards"_s,
         {{u"kept"_s, 8.0, 9.0}}},
        {"out of order comes sorted by start then end, ties kept in order",
         u"[00:00:05.000 --> 00:00:09.000] c\n[00:00:01.000 --> 00:00:03.000] a\n"
         u"[00:00:05.000 --> 00:00:06.000] b\n[00:00:05.000 --> 00:00:09.000] d"_s,
         {{u"a"_s, 1, 3}, {u"b"_s, 5, 6}, {u"c"_s, 5, 9}, {u"d"_s, 5, 9}}},
        {"a stamp without an arrow ends the cue before it",
         u"[00:00:01.000 --> 00:00:02.000] one [00:00:03.000] two"_s,
         {{u"one"_s, 1, 2}}},
        {"hours and milliseconds",
         u"[01:02:03.045 --> 01:02:04.000] late"_s,
         {{u"late"_s, 3723.045, 3724.0}}},
        {"no entries", u"plain text without any stamp"_s, {}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsedCues(c.text), c.expected);
    }
}

// The cue of a timed line whose words hold line breaks has all of them, the
// breaks inside kept as they stand.
TEST(EditableSubtitleSegment, keepsEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QList<EditableSubtitleSegment> cues = EditableSubtitleSegment::parseTimestampedSegments(c.timedText);
        // Stops here on a wrong count, since the lines below index both cues.
        ASSERT_EQ(cues.size(), 2);
        EXPECT_EQ(cues[0].text, c.first.trimmed());
        EXPECT_EQ(cues[1].text, c.second.trimmed());
        // The first cue's end and the second's start come from the same time, so they must be
        // equal exactly.
        EXPECT_EQ(cues[0].endTime, TimedLineBreaks::kFirstEnd);
        EXPECT_EQ(cues[1].startTime, TimedLineBreaks::kFirstEnd);
        EXPECT_EQ(cues[1].endTime, TimedLineBreaks::kSecondEnd);
    }
}

// Two identical entries stay two cues, told apart by id alone. The same text parsed again gives
// other ids, so an id kept from one parse finds nothing in the next.
TEST(EditableSubtitleSegment, givesEachParsedCueItsOwnIdentity) {
    const QString text = u"[00:00:01.000 --> 00:00:02.000] a\n[00:00:01.000 --> 00:00:02.000] a"_s;
    const auto first = EditableSubtitleSegment::parseTimestampedSegments(text);
    const auto again = EditableSubtitleSegment::parseTimestampedSegments(text);
    ASSERT_EQ(first.size(), 2);
    EXPECT_FALSE(first[0].id.isNull());
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(first[0].id, again[0].id);
}

TEST(EditableSubtitleSegment, readsClockTimes) {
    // The digits after the dot count whole milliseconds: 1:2:3.4 is 3600 + 120 + 3 + 0.004, not
    // 3.4 seconds. Empty fields from leading colons are skipped, but a fourth filled field, a
    // missing fraction or a second dot gives no time.
    const QList<std::pair<QString, std::optional<double>>> cases = {
        {u"01:02:03.045"_s, 3723.045},
        {u"00:00:00.000"_s, 0.0},
        {u"1:2:3.4"_s, 3723.004},
        {u"::01:02:03.045"_s, 3723.045},
        {u"01:02:03"_s, std::nullopt},
        {u"01:02.03.045"_s, std::nullopt},
        {u"00:01:02:03.000"_s, std::nullopt},
        {u"01:02:03.04.5"_s, std::nullopt},
        {u"aa:02:03.045"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [clock, expected] : cases) {
        SCOPED_TRACE(clock.toStdString());
        const auto seconds = parseSubtitleClockTime(clock);
        // Must stop on a mismatch, as the optional is dereferenced below.
        ASSERT_EQ(seconds.has_value(), expected.has_value());
        if (expected) {
            EXPECT_DOUBLE_EQ(*seconds, *expected);
        }
    }
}

TEST(EditableSubtitleSegment, writesCuesBackOneEntryALine) {
    const QList<EditableSubtitleSegment> cues = {
        {QUuid::createUuid(), u"a"_s, 1.2346, 2.0},
        {QUuid::createUuid(), u"b"_s, 2.0, 3.0},
    };
    // 1.2346 s is 1234.6 ms and rounds to 1235. Entries are joined by a line break, with none
    // after the last.
    EXPECT_EQ(EditableSubtitleSegment::timestampedText(cues),
              u"[00:00:01.235 --> 00:00:02.000] a\n[00:00:02.000 --> 00:00:03.000] b"_s);
    // A negative start is written as zero and half a millisecond rounds up to 1. The blank text is
    // kept as it stands: one separating space plus its own two.
    const QList<EditableSubtitleSegment> odd = {{QUuid::createUuid(), u"  "_s, -3.0, 0.0005}};
    EXPECT_EQ(EditableSubtitleSegment::timestampedText(odd), u"[00:00:00.000 --> 00:00:00.001]   "_s);
    EXPECT_EQ(EditableSubtitleSegment::timestampedText({}), QString());
}

TEST(EditableSubtitleSegment, survivesARoundTripToTheMillisecond) {
    // The first cue's inner line break splits it over two lines, and the parser joins the
    // unstamped one back. Its times become 0 and 2000 ms, and 3599.9995 carries over into the next
    // hour.
    const QList<EditableSubtitleSegment> cues = {
        {QUuid::createUuid(), u" spaced \n two lines "_s, 0.0004, 1.9996},
        {QUuid::createUuid(), u"   "_s, 2.0, 3.0},
        {QUuid::createUuid(), u"中文字幕"_s, 3599.9995, 3723.045},
    };
    const auto parsed = EditableSubtitleSegment::parseTimestampedSegments(EditableSubtitleSegment::timestampedText(cues));
    // Three cues are written and two come back, because the parser drops the blank one.
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].text, u"spaced \n two lines"_s);
    EXPECT_DOUBLE_EQ(parsed[0].startTime, 0.0);
    EXPECT_DOUBLE_EQ(parsed[0].endTime, 2.0);
    EXPECT_EQ(parsed[1].text, u"中文字幕"_s);
    EXPECT_DOUBLE_EQ(parsed[1].startTime, 3600.0);
    EXPECT_DOUBLE_EQ(parsed[1].endTime, 3723.045);
    EXPECT_NE(parsed[0].id, cues[0].id);
}

TEST(EditableSubtitleSegment, encodesItsFourKeysAndNeedsThemAll) {
    const EditableSubtitleSegment cue{QUuid::createUuid(), u"Hello"_s, 1.5, 2.25};
    const QJsonObject json = cue.toJson();
    // A fifth key added to the JSON would fail here, even if reading ignored it.
    EXPECT_EQ(json.keys().size(), 4);
    EXPECT_EQ(EditableSubtitleSegment::fromJson(json), cue);
    for (const QString& key : {u"id"_s, u"text"_s, u"startTime"_s, u"endTime"_s}) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject lacking = json;
        lacking.remove(key);
        EXPECT_FALSE(EditableSubtitleSegment::fromJson(lacking));
    }
    QJsonObject badId = json;
    // A malformed id is refused rather than replaced by a new or null one.
    badId.insert(u"id"_s, u"not an id"_s);
    EXPECT_FALSE(EditableSubtitleSegment::fromJson(badId));
    QJsonObject textTime = json;
    // A number held in a string is not converted; the whole cue is refused.
    textTime.insert(u"startTime"_s, u"1.5"_s);
    EXPECT_FALSE(EditableSubtitleSegment::fromJson(textTime));
}

TEST(EditableSubtitleSegment, equalsOnlyWithAllFourFields) {
    const EditableSubtitleSegment cue{QUuid::createUuid(), u"a"_s, 1, 2};
    EditableSubtitleSegment other = cue;
    EXPECT_EQ(other, cue);
    // The nearest double above 2.0, which shows that times are compared without a tolerance.
    other.endTime = std::nextafter(2.0, 3.0);
    EXPECT_NE(other, cue);
    other = cue;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, cue);
}
