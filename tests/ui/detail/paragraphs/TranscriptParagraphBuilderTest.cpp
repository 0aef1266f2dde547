/*
 * Checks how timed lines, each with its place in the note's text or with none, are grouped and
 * joined into paragraphs. The ranges are written by hand through builderLine, so grouping is
 * tested apart from the search for lines in a text. buildTranscriptParagraphs gets lines, a note
 * and the first id; isFollowedByBlankLine is tried alone for the rule that ends a paragraph, and
 * assembleTranscriptParagraph for joining the lines of one. Ranges exclude their end and count
 * user-perceived characters, a paragraph's from the start of the note, a segment's from the start
 * of its paragraph.
 */
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Segment = TranscriptParagraph::Segment;

// A range of nullopt stands for a line that was not found in the note. The times default to 0 for
// cases that look only at texts and ranges.
LocatedTimedLine builderLine(const QString& text, std::optional<CharacterRange> range, double start = 0,
                             double end = 0) {
    return {text, range, start, end};
}

// Comparing the whole list of texts shows a wrong count, a wrong cut and a wrong join in one
// expectation.
QStringList builtTexts(const QList<TranscriptParagraph>& paragraphs) {
    QStringList texts;
    for (const TranscriptParagraph& paragraph : paragraphs)
        texts.append(paragraph.text);
    return texts;
}

} // namespace

TEST(TranscriptParagraphBuilder, groupsLinesAtTheBlankLinesOfTheNoteText) {
    const QString note = u"Alpha Beta\n\nGamma"_s;
    // In the note Alpha takes 0 to 5, the space is at 5, Beta takes 6 to 10, the two line feeds
    // are at 10 and 11, and Gamma starts at 12. Only Beta's end is followed by a blank line.
    const QList<LocatedTimedLine> lines{
        builderLine(u"Alpha"_s, CharacterRange{0, 5}, 0.0, 1.0),
        builderLine(u"Beta"_s, CharacterRange{6, 10}, 1.0, 2.5),
        builderLine(u"Gamma"_s, CharacterRange{12, 17}, 3.0, 4.0),
    };
    const QList<TranscriptParagraph> paragraphs = buildTranscriptParagraphs(lines, note, 7);
    ASSERT_EQ(paragraphs.size(), 2);

    // The paragraph runs from its first line's start to its last line's end, in time (0.0 to 2.5)
    // as in range (0 to 10). Its id is the 7 passed in, and the next paragraph gets 8.
    const TranscriptParagraph expectedFirst{
        7, u"Alpha Beta"_s, 0.0, 2.5,
        {Segment{u"Alpha"_s, 0.0, 1.0, {0, 5}}, Segment{u"Beta"_s, 1.0, 2.5, {6, 10}}}, CharacterRange{0, 10}};
    // Gamma is at 12 to 17 in the note but at 0 to 5 in its own paragraph, so a mix-up of the two
    // kinds of range fails here.
    const TranscriptParagraph expectedSecond{
        8, u"Gamma"_s, 3.0, 4.0, {Segment{u"Gamma"_s, 3.0, 4.0, {0, 5}}}, CharacterRange{12, 17}};
    EXPECT_EQ(paragraphs[0], expectedFirst);
    EXPECT_EQ(paragraphs[1], expectedSecond);
}

TEST(TranscriptParagraphBuilder, countsPositionsInUserPerceivedCharacters) {
    // The thumbs-up with its skin tone is one character of the note's text.
    const QString note = u"\U0001F44D\U0001F3FD ok\n\nnext"_s;
    // The emoji is four UTF-16 code units but one character, so "ok" starts at 2, where code units
    // would give 5. The line feeds are characters 4 and 5, which puts "next" at 6.
    const QList<LocatedTimedLine> lines{
        builderLine(u"\U0001F44D\U0001F3FD"_s, CharacterRange{0, 1}),
        builderLine(u"ok"_s, CharacterRange{2, 4}),
        builderLine(u"next"_s, CharacterRange{6, 10}),
    };
    const QList<TranscriptParagraph> paragraphs = buildTranscriptParagraphs(lines, note, 0);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0].rangeInMessageText, (CharacterRange{0, 4}));
    ASSERT_EQ(paragraphs[0].originalSegments.size(), 2);
    EXPECT_EQ(paragraphs[0].originalSegments[0].rangeInParagraph, (CharacterRange{0, 1}));
    EXPECT_EQ(paragraphs[0].originalSegments[1].rangeInParagraph, (CharacterRange{2, 4}));
    EXPECT_EQ(paragraphs[1].rangeInMessageText, (CharacterRange{6, 10}));
}

TEST(TranscriptParagraphBuilder, blankLineTestSkipsOnlyPlainSpaces) {
    struct Case {
        const char* name;
        QString text;
        qsizetype position;
        bool expected;
    };
    // The position is the character just after a line's end. From there plain spaces are passed
    // over, and then two line feeds must follow with nothing between them. A carriage return and
    // its line feed form a single user-perceived character, and a position past the end gives
    // false.
    const Case cases[] = {
        {"two line feeds", u"A\n\nB"_s, 1, true},
        {"spaces before the line feeds", u"A  \n\nB"_s, 1, true},
        {"a space between the line feeds", u"A\n \nB"_s, 1, false},
        {"a tab is not skipped", u"A\t\n\nB"_s, 1, false},
        {"a no-break space is not skipped", u"A\u00a0\n\nB"_s, 1, false},
        {"carriage return pairs are no line feeds", u"A\r\n\r\nB"_s, 1, false},
        {"one line feed", u"A\nB"_s, 1, false},
        {"line feeds ending the text", u"A\n\n"_s, 1, true},
        {"at the end of the text", u"A"_s, 1, false},
        {"past the end of the text", u"A\n\n"_s, 9, false},
        {"position counts characters", u"\U0001F44D\U0001F3FD\n\nB"_s, 1, true},
        {"in the middle of a word", u"Ab\n\n"_s, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFollowedByBlankLine(c.text, c.position), c.expected);
    }
}

TEST(TranscriptParagraphBuilder, aLineFollowedBySpacesAndABlankLineEndsItsParagraph) {
    struct Case {
        const char* name;
        QString note;
        QStringList expected;
    };
    const Case cases[] = {
        {"spaces then blank line", u"One  \n\nTwo"_s, {u"One"_s, u"Two"_s}},
        {"line feed, space, line feed", u"One\n \nTwo"_s, {u"One Two"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // indexOf counts code units, which equal characters here because the notes are plain ASCII
        // without carriage returns. It gives 7 for the first note and 6 for the second.
        const qsizetype twoAt = c.note.indexOf(u"Two"_s);
        const QList<LocatedTimedLine> lines{builderLine(u"One"_s, CharacterRange{0, 3}),
                                            builderLine(u"Two"_s, CharacterRange{twoAt, twoAt + 3})};
        // In the second note the line feeds have a space between them, so both lines stay in one
        // paragraph. Its text is joined anew with one space and does not copy the note's line
        // feeds.
        EXPECT_EQ(builtTexts(buildTranscriptParagraphs(lines, c.note, 0)), c.expected);
    }
}

TEST(TranscriptParagraphBuilder, joinsLinesWithASpaceOnlyWhereTheTextRulesWantOne) {
    struct Case {
        const char* name;
        QString first;
        QString second;
        QString expected;
        // Where the second line stands in the joined text, or nullopt when it must give no
        // segment. A joining space belongs to neither line: "Hello" and "world" give 6 to 11, not
        // 5 to 11.
        std::optional<CharacterRange> secondRange;
    };
    const Case cases[] = {
        {"plain words", u"Hello"_s, u"world"_s, u"Hello world"_s, CharacterRange{6, 11}},
        {"CJK text", u"你好"_s, u"世界"_s, u"你好世界"_s, CharacterRange{2, 4}},
        {"CJK after latin", u"Hi"_s, u"世界"_s, u"Hi世界"_s, CharacterRange{2, 4}},
        {"closing punctuation", u"Hello"_s, u", world"_s, u"Hello, world"_s, CharacterRange{5, 12}},
        {"opening bracket", u"("_s, u"note"_s, u"(note"_s, CharacterRange{1, 5}},
        {"line begins with a space", u"Hello"_s, u" there"_s, u"Hello there"_s, CharacterRange{5, 11}},
        {"text ends with whitespace", u"Hello\n"_s, u"there"_s, u"Hello\nthere"_s, CharacterRange{6, 11}},
        {"full-width punctuation", u"好，"_s, u"ok"_s, u"好，ok"_s, CharacterRange{2, 4}},
        {"Hangul keeps its space", u"안녕"_s, u"하세요"_s, u"안녕 하세요"_s, CharacterRange{3, 6}},
        {"an empty line is left out", u"Hello"_s, u""_s, u"Hello"_s, std::nullopt},
        // The line feed completes the carriage return: the line's only
        // character merges into the text before it and has no place of its own.
        {"line merging away", u"a\r"_s, u"\n"_s, u"a\r\n"_s, std::nullopt},
        {"line merging partly", u"a\r"_s, u"\nb"_s, u"a\r\nb"_s, CharacterRange{2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second line ends at 3.0, and the paragraph must end there too, even in the cases
        // where that line gives no segment.
        const QList<TimedParagraphLine> lines{{c.first, 1.0, 2.0}, {c.second, 2.0, 3.0}};
        // The range is handed through as it is. 10 to 20 need not fit the length of the joined
        // text.
        const TranscriptParagraph paragraph = assembleTranscriptParagraph(4, lines, CharacterRange{10, 20}, 1.0);
        EXPECT_EQ(paragraph.text, c.expected);
        EXPECT_EQ(paragraph.id, 4);
        EXPECT_EQ(paragraph.endTime, 3.0);
        EXPECT_EQ(paragraph.rangeInMessageText, (CharacterRange{10, 20}));
        ASSERT_FALSE(paragraph.originalSegments.isEmpty());
        EXPECT_EQ(paragraph.originalSegments.first().text, c.first);
        if (c.secondRange) {
            ASSERT_EQ(paragraph.originalSegments.size(), 2);
            // A segment keeps its line's full text even where part of it merged. In "a\r" with
            // "\nb" the characters are a, the carriage return pair and b, so the segment's text is
            // "\nb" while its range covers only b, 2 to 3.
            EXPECT_EQ(paragraph.originalSegments[1].text, c.second);
            EXPECT_EQ(paragraph.originalSegments[1].rangeInParagraph, *c.secondRange);
        } else {
            EXPECT_EQ(paragraph.originalSegments.size(), 1);
        }
    }
}

// With no last line to take an end time from, the end falls back to the start time passed in,
// 12.5.
TEST(TranscriptParagraphBuilder, assemblingNoLinesGivesAnEmptyParagraphAtTheStart) {
    const TranscriptParagraph paragraph = assembleTranscriptParagraph(2, {}, std::nullopt, 12.5);
    EXPECT_EQ(paragraph, (TranscriptParagraph{2, QString(), 12.5, 12.5, {}, std::nullopt}));
}

TEST(TranscriptParagraphBuilder, linesThatWereNotFoundLeaveTheirParagraphWithoutARange) {
    struct Case {
        const char* name;
        QString note;
        QList<LocatedTimedLine> lines;
        QList<std::optional<CharacterRange>> expectedRanges;
        QStringList expectedTexts;
    };
    // A line without a range cannot end a paragraph, since there is no position to test for a
    // blank line, and it takes the range from the whole paragraph it falls in. In the first case
    // "two" does have a blank line after it in the note, yet "Three" still joins it; the paragraph
    // ends only after "Three", at 14.
    const Case cases[] = {
        {"one line not found among found ones",
         u"One two\n\nThree\n\nFour"_s,
         {builderLine(u"One"_s, CharacterRange{0, 3}), builderLine(u"two"_s, std::nullopt),
          builderLine(u"Three"_s, CharacterRange{9, 14}), builderLine(u"Four"_s, CharacterRange{16, 20})},
         {std::nullopt, CharacterRange{16, 20}},
         {u"One two Three"_s, u"Four"_s}},
        // The found line after it is followed by a blank line, yet the
        // missing line before it cannot end the paragraph either way.
        {"a blank line after a missing line",
         u"Lost\n\nFound\n\nNext"_s,
         {builderLine(u"Lost"_s, std::nullopt), builderLine(u"  "_s, std::nullopt),
          builderLine(u"Found"_s, CharacterRange{6, 11}), builderLine(u"Next"_s, CharacterRange{13, 17})},
         {std::nullopt, CharacterRange{13, 17}},
         {u"Lost Found"_s, u"Next"_s}},
        {"the last line not found",
         u"One\n\nTwo"_s,
         {builderLine(u"One"_s, CharacterRange{0, 3}), builderLine(u"Two"_s, std::nullopt)},
         {CharacterRange{0, 3}, std::nullopt},
         {u"One"_s, u"Two"_s}},
        {"only missing lines",
         u"Whatever"_s,
         {builderLine(u"a"_s, std::nullopt), builderLine(u"b"_s, std::nullopt)},
         {std::nullopt},
         {u"a b"_s}},
        {"found lines up to the end of the text",
         u"One two"_s,
         {builderLine(u"One"_s, CharacterRange{0, 3}), builderLine(u"two"_s, CharacterRange{4, 7})},
         {CharacterRange{0, 7}},
         {u"One two"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TranscriptParagraph> paragraphs = buildTranscriptParagraphs(c.lines, c.note, 0);
        EXPECT_EQ(builtTexts(paragraphs), c.expectedTexts);
        // Missing ranges are collected as well, so the comparison tells a paragraph without a
        // range from one that was never built.
        QList<std::optional<CharacterRange>> ranges;
        for (const TranscriptParagraph& paragraph : paragraphs)
            ranges.append(paragraph.rangeInMessageText);
        EXPECT_EQ(ranges, c.expectedRanges);
    }
}

// The start is the first line's and the end the last line's, with no minimum or maximum taken.
// Lines at 4 to 9 and 2 to 3 give a paragraph from 4 to 3, so an end may lie before its start.
TEST(TranscriptParagraphBuilder, takesTimesAsTheLinesGiveThem) {
    const QList<LocatedTimedLine> lines{
        builderLine(u"late start"_s, CharacterRange{0, 10}, 4.0, 9.0),
        builderLine(u"early end"_s, CharacterRange{11, 20}, 2.0, 3.0),
    };
    const QList<TranscriptParagraph> paragraphs =
        buildTranscriptParagraphs(lines, u"late start early end"_s, 0);
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].startTime, 4.0);
    EXPECT_EQ(paragraphs[0].endTime, 3.0);
}

TEST(TranscriptParagraphBuilder, blankLinesBelongToNoParagraph) {
    EXPECT_TRUE(buildTranscriptParagraphs({}, u"text"_s, 0).isEmpty());
    // A line of nothing but whitespace is dropped whether or not it has a range, so no empty
    // paragraph comes out.
    EXPECT_TRUE(buildTranscriptParagraphs({builderLine(u" \t "_s, CharacterRange{0, 1}),
                                           builderLine(QString(), std::nullopt)},
                                          u" \n\n"_s, 0)
                    .isEmpty());

    // A blank line between two found ones neither ends the paragraph nor
    // gives a segment; the start time is the first collected line's.
    const QList<TranscriptParagraph> paragraphs = buildTranscriptParagraphs(
        {builderLine(u"  "_s, CharacterRange{0, 2}, 0.5, 0.9), builderLine(u"A"_s, CharacterRange{0, 1}, 1.0, 2.0),
         builderLine(u"\t"_s, CharacterRange{1, 2}, 2.0, 2.5), builderLine(u"B"_s, CharacterRange{2, 3}, 3.0, 4.0)},
        u"A B"_s, 3);
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].id, 3);
    EXPECT_EQ(paragraphs[0].text, u"A B"_s);
    // The leading blank line starts at 0.5, but the paragraph takes the 1.0 of "A".
    EXPECT_EQ(paragraphs[0].startTime, 1.0);
    EXPECT_EQ(paragraphs[0].originalSegments.size(), 2);
    EXPECT_EQ(paragraphs[0].rangeInMessageText, (CharacterRange{0, 3}));
}
