/*
 * Runs computeDisplayProjection over raw text, an optional edit and timestamped raw lines, and
 * checks three results together: the text shown, how reliable the placement is, and where each raw
 * line now stands in that text. Inputs are built so that expected ranges can be counted by hand,
 * with the long filler used to push a meeting past its alignment limit. The later tests write the
 * projection back to timestamped lines and check the cache key made from the same four inputs.
 * Ranges are half-open and a line that cannot be placed has none.
 */
#include "library/projection/DisplayProjection.h"

#include "library/projection/ProjectionCache.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Range = std::optional<CharacterRange>;

// Lines of one second each, the first starting at 0.
QString timedLines(const QStringList& texts) {
    // Line i runs from second i to i + 1, so i = 1 gives 00:00:01.000 to 00:00:02.000. The seconds
    // field is never carried into minutes, which keeps this helper to lists of fewer than 60
    // lines. The line's text is appended after the arg calls, so a percent sign in it is not taken
    // for a place marker.
    QString lines;
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines += u"[00:00:%1.000 --> 00:00:%2.000] "_s.arg(i, 2, 10, QChar(u'0')).arg(i + 1, 2, 10, QChar(u'0')) +
                 texts[i] + u'\n';
    return lines;
}

QList<Range> rangesOf(const DisplayProjection& projection) {
    QList<Range> ranges;
    for (const TextAlignment::ProjectedSegment& segment : projection.segments)
        ranges.append(segment.displayRange);
    return ranges;
}

// More than the alignment tries for a meeting, and free of every line text.
QString longFiller() {
    // Three characters 3,700 times make 11,100, above the meeting limit of 10,000. The trailing
    // blank separates the filler from whatever text follows it.
    return u"zq "_s.repeated(3'700);
}

// The three lines joined by single blanks, which is why the expected ranges leave one character
// between them: 0 to 12, then 13 to 28, then 29 to 48.
const QString kRaw = u"Hello there. General Kenobi. You are a bold one."_s;
const QString kRawLines = timedLines({u"Hello there."_s, u"General Kenobi."_s, u"You are a bold one."_s});

} // namespace

// GoogleTest finds these printers by argument-dependent lookup, so they stand outside the unnamed
// namespace, beside the types they print.
void PrintTo(DisplayProjectionReliability reliability, std::ostream* out) {
    *out << static_cast<int>(reliability);
}
void PrintTo(const CharacterRange& range, std::ostream* out) {
    *out << '[' << range.start << ", " << range.end << ')';
}

TEST(DisplayProjection, anUneditedNoteShowsItsRawTextWithTheRawLineRanges) {
    const QList<Range> rawRanges{CharacterRange{0, 12}, CharacterRange{13, 28}, CharacterRange{29, 48}};
    struct Case {
        const char* name;
        std::optional<QString> edit;
    };
    // An empty edit is no edit, as the note's transcript is read everywhere else.
    const Case cases[] = {{"no edit", std::nullopt}, {"edit equal to the raw text", kRaw}, {"empty edit", u""_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayProjection projection = computeDisplayProjection(kRaw, c.edit, kRawLines, false);
        EXPECT_EQ(projection.reliability, DisplayProjectionReliability::exact);
        EXPECT_EQ(projection.displayText, kRaw);
        EXPECT_EQ(rangesOf(projection), rawRanges);
        ASSERT_EQ(projection.segments.size(), 3);
        // The second line is the one to check, since its times differ from zero and from each
        // other: timedLines gave it 1 to 2 seconds.
        EXPECT_EQ(projection.segments[1].startTime, 1.0);
        EXPECT_EQ(projection.segments[1].endTime, 2.0);
    }
}

TEST(DisplayProjection, anEditCarriesEveryLineOverToWhereItsTextNowStands) {
    const QString edit = u"Hello there. General Grievous. You are a bold one."_s;
    const DisplayProjection projection = computeDisplayProjection(kRaw, edit, kRawLines, false);
    EXPECT_EQ(projection.reliability, DisplayProjectionReliability::approximate);
    EXPECT_EQ(projection.displayText, edit);
    // "General Grievous." is two characters longer than "General Kenobi.", so the second range
    // grows from 13..28 to 13..30 and the third, unchanged in length, moves from 29..48 to 31..50.
    EXPECT_EQ(rangesOf(projection), (QList<Range>{CharacterRange{0, 12}, CharacterRange{13, 30}, CharacterRange{31, 50}}));
}

TEST(DisplayProjection, withoutRawLinesThereAreNoSegments) {
    // Absent lines and empty lines must behave alike. The edit differs from the raw text, so the
    // result is approximate even with nothing to place.
    for (const std::optional<QString>& lines : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        const DisplayProjection projection = computeDisplayProjection(kRaw, u"Hello."_s, lines, false);
        EXPECT_EQ(projection.reliability, DisplayProjectionReliability::approximate);
        EXPECT_TRUE(projection.segments.isEmpty());
    }
}

// A meeting does not try to align a change longer than 10,000 characters
// between the texts' common beginning and end; a plain note does.
TEST(DisplayProjection, aMeetingGivesUpOnALongChangeWhereAPlainNoteStaysApproximate) {
    const QString raw = u"Alpha line. Middle line. Omega line."_s;
    const QString lines = timedLines({u"Alpha line."_s, u"Middle line."_s, u"Omega line."_s});
    // The filler goes in between the first two lines, leaving "Alpha line. " as common beginning
    // and the rest as common end. The first line keeps 0..11, and the second moves from 12..24 to
    // 11,112..11,124.
    const QString edit = u"Alpha line. "_s + longFiller() + u"Middle line. Omega line."_s;
    const qsizetype shift = longFiller().size();
    const QList<Range> expected{CharacterRange{0, 11}, CharacterRange{12 + shift, 24 + shift},
                                CharacterRange{25 + shift, 36 + shift}};
    struct Case {
        bool isMeeting;
        DisplayProjectionReliability reliability;
    };
    for (const Case& c : {Case{true, DisplayProjectionReliability::degraded},
                          Case{false, DisplayProjectionReliability::approximate}}) {
        SCOPED_TRACE(c.isMeeting ? "meeting" : "plain note");
        const DisplayProjection projection = computeDisplayProjection(raw, edit, lines, c.isMeeting);
        EXPECT_EQ(projection.reliability, c.reliability);
        EXPECT_EQ(projection.displayText, edit);
        // Both modes reach the same ranges, because the line texts are unchanged and a literal
        // search finds them too; only the stated reliability tells the two apart.
        EXPECT_EQ(rangesOf(projection), expected);
    }
}

// Without an alignment every line is searched for literally, each after the
// end of the last one found.
TEST(DisplayProjection, aDegradedProjectionSearchesEachLineAfterTheLastOneFound) {
    struct Case {
        const char* name;
        QStringList rawLines;
        QString edit;
        QList<Range> expected;
    };
    // Offsets after the filler are its 11,100 characters plus what stands before it. In the
    // half-a-character case "Start. " is 7, the accented word 4 and a blank 1, so the plain "cafe"
    // starts at 12 + n; counting code units would give 13 + n.
    const qsizetype n = longFiller().size();
    const Case cases[] = {
        // The second "A cat." must not be placed on the first one again.
        {"a vanished line", {u"A cat."_s, u"A dog."_s, u"A cat."_s}, u"A cat. "_s + longFiller() + u"A cat."_s,
         {CharacterRange{0, 6}, std::nullopt, CharacterRange{7 + n, 13 + n}}},
        // "cafe" inside "café" written with a combining accent is half a character.
        {"half a character", {u"Start."_s, u"cafe"_s}, u"Start. cafe\u0301 "_s + longFiller() + u"cafe"_s,
         {CharacterRange{0, 6}, CharacterRange{12 + n, 16 + n}}},
        {"case differs", {u"Start."_s, u"Done."_s}, u"Start. "_s + longFiller() + u"done."_s,
         {CharacterRange{0, 6}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayProjection projection =
            computeDisplayProjection(c.rawLines.join(u' '), c.edit, timedLines(c.rawLines), true);
        EXPECT_EQ(projection.reliability, DisplayProjectionReliability::degraded);
        EXPECT_EQ(rangesOf(projection), c.expected);
        // A line without a range still has its segment, so segments and raw lines match by index.
        // The check must be fatal, as last() needs a non-empty list.
        ASSERT_EQ(projection.segments.size(), c.rawLines.size()) << "every line keeps its times";
        EXPECT_EQ(projection.segments.last().startTime, double(c.rawLines.size() - 1));
    }
}

// A raw line whose words hold line breaks, as the raw text holds them, is
// found there whole and carried over to the edit; the lines written from the
// projection keep every word of it.
TEST(DisplayProjection, carriesEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QString raw = c.first + u' ' + c.second;
        // The edit changes only the second line's words, and holds no timestamps; the times in the
        // written lines can come only from the segments.
        const QString edit = TimedLineBreaks::kFirstWords + u" Alpha charlie bravo."_s;
        const DisplayProjection projection = computeDisplayProjection(raw, edit, c.timedText, false);
        ASSERT_EQ(projection.segments.size(), 2);
        const std::optional<QString> written = formatTimestampedLines(projection.displayText, projection.segments);
        // Formatting may yield no value, so this has to stop the test before the result is
        // dereferenced.
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, u"[00:00:00.000 --> 00:00:02.000] "_s + TimedLineBreaks::kFirstWords +
                                u"\n[00:00:02.000 --> 00:00:04.000] Alpha charlie bravo.\n"_s);
    }
}

TEST(ProjectionCacheKey, differsInEachOfItsFourValuesAndNotOtherwise) {
    // Each unequal key below changes a single argument of this one, so a value dropped from the
    // key fails on its own line. The meeting flag belongs in it because the same texts can be
    // degraded for a meeting and approximate for a plain note.
    const ProjectionCacheKey base = ProjectionCacheKey::of(kRaw, u"edit"_s, kRawLines, false);
    EXPECT_EQ(ProjectionCacheKey::of(kRaw, u"edit"_s, kRawLines, false), base);
    EXPECT_NE(ProjectionCacheKey::of(kRaw + u'.', u"edit"_s, kRawLines, false), base);
    EXPECT_NE(ProjectionCacheKey::of(kRaw, u"edit."_s, kRawLines, false), base);
    EXPECT_NE(ProjectionCacheKey::of(kRaw, u"edit"_s, kRawLines + u'\n', false), base);
    EXPECT_NE(ProjectionCacheKey::of(kRaw, u"edit"_s, kRawLines, true), base);

    const ProjectionCacheKey plain = ProjectionCacheKey::of(kRaw, std::nullopt, std::nullopt, false);
    // Absent texts hash to 0, and an empty edit must give that same 0, or one unedited note would
    // have two different keys.
    EXPECT_EQ(plain.editedTextHash, 0);
    EXPECT_EQ(plain.rawTimestampedTextHash, 0);
    EXPECT_EQ(ProjectionCacheKey::of(kRaw, u""_s, std::nullopt, false), plain) << "an empty edit is no edit";
}
