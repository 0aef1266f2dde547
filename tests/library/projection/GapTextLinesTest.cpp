/*
 * Checks how text typed into a gap between timestamped lines becomes timestamped lines of its own.
 * The first tests take the steps singly: collapsing line breaks, cutting long text into chunks and
 * sharing out a time span. The rest call writeGapText, which takes its times from removed lines if
 * there are any, and otherwise from the previous or the next line. NewText builds its two parallel
 * inputs, and readBack parses the written lines so that times and words can be compared as values.
 */
#include "library/projection/GapTextLines.h"

#include "ProjectionTestText.h"
#include "core/GraphemeClusters.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

// A new text made of stretches that survived the edit and stretches the
// user typed (no counterpart in the old text).
struct NewText {
    // Parallel lists with one entry per character: newToOld[i] is the old index of characters[i],
    // or empty if that character was typed. Cursors, ends and edit windows in the tests are
    // indexes into them.
    QStringList characters;
    IndexMap newToOld;

    // Both calls return the object itself so that stretches can be chained in reading order. A
    // chain begun on a temporary has to be copied into a named value, as the tests do, because a
    // reference would outlive it.
    NewText& kept(const QString& text) { return add(text, true); }
    NewText& typed(const QString& text) { return add(text, false); }
    qsizetype size() const { return characters.size(); }

private:
    NewText& add(const QString& text, bool survived) {
        for (const QStringView character : graphemeClusters(text)) {
            characters.append(character.toString());
            // Only surviving characters advance the old index. After kept("old"), four typed
            // blanks and kept("words"), the w stands at new index 7 but maps to old index 3.
            newToOld.push_back(survived ? std::optional<qsizetype>(m_oldIndex++) : std::nullopt);
        }
        return *this;
    }
    qsizetype m_oldIndex = 0;
};

struct ReadLine {
    double start;
    double end;
    QString text;
};

std::vector<ReadLine> readBack(const QStringList& lines) {
    std::vector<ReadLine> read;
    for (const TimestampedLineRecord& record : readTimestampedLines(lines.join(u'\n')))
        read.push_back({record.start, record.end, record.text});
    // A fatal assertion cannot be used in a function that returns a value, so callers check the
    // count again before they index the result.
    EXPECT_EQ(static_cast<qsizetype>(read.size()), lines.size()) << "every written line reads back";
    return read;
}

} // namespace

TEST(GapTextLines, collapsesEveryKindOfLineBreakIntoOneBlank) {
    struct Case {
        QString text;
        QString collapsed;
    };
    const Case cases[] = {
        {u"one\ntwo"_s, u"one two"_s},
        {u"  one \r\n\r\n two  "_s, u"one two"_s},
        {u"a\u2028b\u2029c\u0085d\u000bf\u000cg"_s, u"a b c d f g"_s},
        {u"\n\n \t\n"_s, u""_s},
        {u"inner  blanks\tstay"_s, u"inner  blanks\tstay"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(collapseLines(c.text), c.collapsed);
    }
}

TEST(GapTextLines, cutsLongTextAtTheLastMarkOrBlankOfEachChunk) {
    // Each of these three texts has 250 characters, so each needs one cut before the limit of 200.
    // Here the full stop is the 171st and stays with the first chunk, leaving 79.
    const QString stop = repeatedText(u"a", 170) + u'.' + repeatedText(u"b", 79);
    const QString blank = repeatedText(u"a", 160) + u' ' + repeatedText(u"b", 89);
    // A cut mark more than 50 characters before the limit is not looked at.
    const QString hard = repeatedText(u"a", 120) + u'.' + repeatedText(u"b", 129);
    // Characters count as the reader sees them: an accented letter written
    // with a combining mark is one character, not two code units.
    const QString combining = repeatedText(u"e\u0301", 201);
    struct Case {
        const char* name;
        QString text;
        QStringList chunks;
    };
    // A text of exactly 200 characters is returned untouched, leading blank included; trimming
    // shows only where a cut is made.
    const Case cases[] = {
        {"empty", u""_s, {}},
        {"at the limit, as it is", u" "_s + repeatedText(u"x", 199), {u" "_s + repeatedText(u"x", 199)}},
        {"after the full stop", stop, {repeatedText(u"a", 170) + u'.', repeatedText(u"b", 79)}},
        {"after the blank, trimmed", blank, {repeatedText(u"a", 160), repeatedText(u"b", 89)}},
        {"hard at 200", hard, {repeatedText(u"a", 120) + u'.' + repeatedText(u"b", 79), repeatedText(u"b", 50)}},
        {"combining marks", combining, {repeatedText(u"e\u0301", 200), u"e\u0301"_s}},
        {"a CJK full stop", repeatedText(u"\u4e2d", 180) + u"\u3002"_s + repeatedText(u"\u6587", 40),
         {repeatedText(u"\u4e2d", 180) + u"\u3002"_s, repeatedText(u"\u6587", 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitIntoCueChunks(c.text), c.chunks);
    }
}

TEST(GapTextLines, givesEveryChunkItsShareOfTheSpan) {
    EXPECT_TRUE(distributeChunkTimes({}, 1, 2).isEmpty());
    // The shares run from 10 to 14 although 14 is passed first. Three of the four characters take
    // three of the four seconds, so the cut falls at 13.
    const QList<TimedChunk> shares = distributeChunkTimes({u"aaa"_s, u"b"_s}, 14, 10);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_DOUBLE_EQ(shares[0].start, 10);
    EXPECT_DOUBLE_EQ(shares[0].end, 13);
    EXPECT_DOUBLE_EQ(shares[1].start, 13);
    EXPECT_DOUBLE_EQ(shares[1].end, 14);

    // A span without length gets 0.06 s a character, at least 0.5 s a chunk.
    const QList<TimedChunk> estimated = distributeChunkTimes({repeatedText(u"a", 20), u"b"_s}, 5, 5);
    ASSERT_EQ(estimated.size(), 2);
    EXPECT_DOUBLE_EQ(estimated[0].start, 5);
    EXPECT_DOUBLE_EQ(estimated[1].end, 5 + 1.2 + 0.5);
    // The minimum applies to the estimate of the total, 1.2 + 0.5 = 1.7 s, which is then shared by
    // characters. The first chunk gets 20 of 21 parts, about 1.62 s, and not its own 1.2 s.
    EXPECT_DOUBLE_EQ(estimated[0].end, 5 + 1.7 * 20 / 21);
}

TEST(GapTextLines, writesNothingWithoutTypedNonWhitespace) {
    // A removed line and neighbours on both sides are supplied, so times would be available;
    // nothing is written purely because no visible character was typed.
    const QList<RemovedLine> removed {{u"[00:00:01.000 --> 00:00:02.000] "_s, 1, 2}};
    const LineTimes previous {0, 1};
    const LineTimes next {3, 4};
    struct Case {
        const char* name;
        NewText text;
    };
    const Case cases[] = {
        {"surviving characters only", NewText().kept(u"old words here"_s)},
        {"typed whitespace only", NewText().kept(u"old"_s).typed(u" \n\t "_s).kept(u"words"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GapResult gap =
            writeGapText(c.text.characters, c.text.newToOld, 0, c.text.size(), removed, previous, next, std::nullopt, false);
        EXPECT_EQ(gap.kind, GapResult::Kind::nothingWritten);
        EXPECT_TRUE(gap.lines.isEmpty());
        EXPECT_EQ(gap.chunkCount, 0);
    }
    // The characters are typed this time, but the stretch is empty (3 to 3) or reversed (4 to 2),
    // and neither may be read as text.
    const NewText typed = NewText().typed(u"typed"_s);
    EXPECT_EQ(writeGapText(typed.characters, typed.newToOld, 3, 3, removed, previous, next, std::nullopt, false).kind,
              GapResult::Kind::nothingWritten);
    EXPECT_EQ(writeGapText(typed.characters, typed.newToOld, 4, 2, removed, previous, next, std::nullopt, false).kind,
              GapResult::Kind::nothingWritten);
}

TEST(GapTextLines, textThatReplacedOneLineReusesItsHeaderAsStored) {
    // Two blanks after the bracket, as a meeting mirror writes them.
    const QString header = u"[00:00:05.000 --> 00:00:09.000]  "_s;
    const NewText text = NewText().kept(u"Before. "_s).typed(u"Fresh\nwords"_s);
    // Cursor 8 skips the surviving "Before. ". With one removed line and one chunk the stored
    // header is used unchanged, so its second blank survives, and the typed line break becomes a
    // blank to keep the result on one line.
    const GapResult gap = writeGapText(text.characters, text.newToOld, 8, text.size(), {{header, 5, 9}}, LineTimes {0, 5},
                                       std::nullopt, std::nullopt, true);
    EXPECT_EQ(gap.kind, GapResult::Kind::replacedLines);
    EXPECT_EQ(gap.lines, QStringList {header + u"Fresh words"_s});
    EXPECT_EQ(gap.chunkCount, 1);
}

TEST(GapTextLines, longTextThatReplacedALineIsSpreadOverItsSpan) {
    const QString pasted = repeatedText(u"w", 170) + u'.' + repeatedText(u"z", 79);
    ASSERT_EQ(characterCount(pasted), 250);
    const NewText text = NewText().typed(pasted);
    // Two chunks cannot share the one stored header, so the 10 s span is divided: 171 of 250
    // characters take 6.84 s and the cut falls at 16.84. The next line at 30 has no influence.
    const GapResult gap = writeGapText(text.characters, text.newToOld, 0, text.size(),
                                       {{u"[00:00:10.000 --> 00:00:20.000] "_s, 10, 20}}, std::nullopt, LineTimes {30, 31},
                                       std::nullopt, false);
    EXPECT_EQ(gap.kind, GapResult::Kind::replacedLines);
    EXPECT_EQ(gap.chunkCount, 2);
    const std::vector<ReadLine> lines = readBack(gap.lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, repeatedText(u"w", 170) + u'.');
    EXPECT_EQ(lines[1].text, repeatedText(u"z", 79));
    EXPECT_DOUBLE_EQ(lines[0].start, 10);
    EXPECT_DOUBLE_EQ(lines[0].end, 16.84);
    EXPECT_DOUBLE_EQ(lines[1].start, 16.84);
    EXPECT_DOUBLE_EQ(lines[1].end, 20);
}

TEST(GapTextLines, textThatReplacedSeveralLinesSpansFromTheFirstToTheLast) {
    const NewText text = NewText().typed(u"one line now"_s);
    // The new header takes its start from the first removed line and its end from the last, giving
    // 4 to 7.5.
    const QList<RemovedLine> removed {{u"[00:00:04.000 --> 00:00:05.000] "_s, 4, 5},
                                      {u"[00:00:05.000 --> 00:00:07.500] "_s, 5, 7.5}};
    const GapResult gap = writeGapText(text.characters, text.newToOld, 0, text.size(), removed, std::nullopt, std::nullopt,
                                       std::nullopt, true);
    EXPECT_EQ(gap.lines, QStringList {u"[00:00:04.000 --> 00:00:07.500] one line now"_s});
    // A last line that ends before the first starts gives the first one's
    // start to both times, and the span is estimated.
    const QList<RemovedLine> reversed {{u"[00:00:09.000 --> 00:00:10.000] "_s, 9, 10},
                                       {u"[00:00:02.000 --> 00:00:03.000] "_s, 2, 3}};
    // The span would run from 9 to 3, so it is treated as having no length: 12 characters at 0.06
    // s make 0.72 s, hence the end at 9.72.
    const GapResult estimated = writeGapText(text.characters, text.newToOld, 0, text.size(), reversed, std::nullopt,
                                             std::nullopt, std::nullopt, true);
    EXPECT_EQ(estimated.lines, QStringList {u"[00:00:09.000 --> 00:00:09.720] one line now"_s});
}

TEST(GapTextLines, typedTextTakesTheEndOfThePreviousLine) {
    const QString sentence = u"Thirty characters long, typed."_s;
    ASSERT_EQ(characterCount(sentence), 30);
    struct Case {
        const char* name;
        LineTimes previous;
        double start;
        double end;
    };
    // Thirty characters need 1.8 s, taken from the end of the previous line: 14 - 1.8 = 12.2. With
    // 2 s available, half of it is the limit, so the start is 11. The half-second line gives up
    // everything but its first 0.01 s, and a line without a positive length gives its start to
    // both times.
    const Case cases[] = {
        {"four seconds", {10, 14}, 12.2, 14},
        {"half a second", {10, 10.5}, 10.01, 10.5},
        {"no length", {10, 10}, 10, 10},
        {"ending before it starts", {10, 9}, 10, 10},
        // 0.06 s a character would take more than half of it.
        {"two seconds", {10, 12}, 11, 12},
    };
    const NewText text = NewText().kept(u"Previous line. "_s).typed(sentence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cursor 15 is the first character after "Previous line. ". Times are compared within half
        // a millisecond because they come back from headers written to the millisecond.
        const GapResult gap = writeGapText(text.characters, text.newToOld, 15, text.size(), {}, c.previous, std::nullopt,
                                           std::nullopt, true);
        EXPECT_EQ(gap.kind, GapResult::Kind::typedText);
        EXPECT_EQ(gap.anchor, GapResult::Anchor::previousLine);
        const std::vector<ReadLine> lines = readBack(gap.lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, sentence);
        EXPECT_NEAR(lines[0].start, c.start, 0.0005);
        EXPECT_NEAR(lines[0].end, c.end, 0.0005);
    }
}

TEST(GapTextLines, typedTextInTheFinalGapNeedsAPreviousLine) {
    const NewText text = NewText().typed(u"nobody before"_s);
    // There is typed text here but no removed line and no neighbour on either side, hence nothing
    // to take a time from.
    const GapResult gap =
        writeGapText(text.characters, text.newToOld, 0, text.size(), {}, std::nullopt, std::nullopt, std::nullopt, true);
    EXPECT_EQ(gap.kind, GapResult::Kind::nothingWritten);
    EXPECT_TRUE(gap.lines.isEmpty());
}

TEST(GapTextLines, anchorsTypedTextByTheEditWindowOrTheLineBreaks) {
    const LineTimes previous {1, 5};
    const LineTimes next {8, 12};
    struct Case {
        const char* name;
        NewText text;
        qsizetype cursor;
        std::optional<LineTimes> previous;
        std::optional<CharacterRange> window;
        GapResult::Anchor anchor;
    };
    // Without a window, a break before the words and none after ties them to the next line; breaks
    // on both sides, or none, leave them with the previous one. With a window, its start decides:
    // "Before. " is 8 characters long, so 8 is exactly where the typing begins, while 2 and 12
    // miss it. Lacking a previous line, the text goes to the next line even without a break.
    const Case cases[] = {
        {"a break before, none after", NewText().kept(u"Before."_s).typed(u"\nNew words "_s), 0, previous, std::nullopt,
         GapResult::Anchor::nextLine},
        {"a break before and after", NewText().kept(u"Before."_s).typed(u"\nNew words\n"_s), 0, previous, std::nullopt,
         GapResult::Anchor::previousLine},
        {"no break", NewText().kept(u"Before."_s).typed(u" new words "_s), 0, previous, std::nullopt,
         GapResult::Anchor::previousLine},
        {"the window starts at the typed text", NewText().kept(u"Before. "_s).typed(u"new words "_s), 0, previous,
         CharacterRange {8, 18}, GapResult::Anchor::nextLine},
        {"the window starts before the cursor", NewText().kept(u"Before. "_s).typed(u"new words "_s), 3, previous,
         CharacterRange {2, 18}, GapResult::Anchor::previousLine},
        {"the window starts after the typed text", NewText().kept(u"Before. "_s).typed(u"new words "_s), 0, previous,
         CharacterRange {12, 18}, GapResult::Anchor::previousLine},
        {"no previous line", NewText().typed(u"new words "_s), 0, std::nullopt, std::nullopt,
         GapResult::Anchor::nextLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GapResult gap =
            writeGapText(c.text.characters, c.text.newToOld, c.cursor, c.text.size(), {}, c.previous, next, c.window, false);
        EXPECT_EQ(gap.kind, GapResult::Kind::typedText);
        EXPECT_EQ(gap.anchor, c.anchor);
        const std::vector<ReadLine> lines = readBack(gap.lines);
        ASSERT_EQ(lines.size(), 1u);
        // Text tied to the next line shares its start at 8, and text tied to the previous line
        // shares its end at 5. The case without a previous line takes the first branch.
        if (c.anchor == GapResult::Anchor::nextLine)
            EXPECT_DOUBLE_EQ(lines[0].start, next.start);
        else
            EXPECT_DOUBLE_EQ(lines[0].end, previous.end);
    }
}

TEST(GapTextLines, chunksTypedBeforeTheNextLineAllStartWithIt) {
    // 253 characters, of which the 200th is a blank. The cut falls there and the blank is trimmed,
    // leaving chunks of 199 and 53 characters.
    const QString pasted = repeatedText(u"abcd ", 50) + u"end"_s;
    const NewText text = NewText().typed(pasted);
    const GapResult gap = writeGapText(text.characters, text.newToOld, 0, text.size(), {}, std::nullopt,
                                       LineTimes {100, 160}, std::nullopt, false);
    EXPECT_EQ(gap.anchor, GapResult::Anchor::nextLine);
    EXPECT_EQ(gap.chunkCount, 2);
    const std::vector<ReadLine> lines = readBack(gap.lines);
    ASSERT_EQ(lines.size(), 2u);
    // 2.99 s over the longest chunk's characters, at most 2.99 s in all.
    EXPECT_DOUBLE_EQ(lines[0].start, 100);
    EXPECT_DOUBLE_EQ(lines[1].start, 100);
    // With equal starts, the ends alone carry the order of the chunks, so the first must end
    // strictly earlier.
    EXPECT_LT(lines[0].end, lines[1].end);
    EXPECT_NEAR(lines[1].end, 102.99, 0.0005);
    // The blank put back here is the one trimmed at the cut; no other character may be lost.
    EXPECT_EQ(lines[0].text + u' ' + lines[1].text, pasted);
}
