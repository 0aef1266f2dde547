/*
 * Checks how a timestamped transcript is cut at speaker changes, given speakers and keyed, from
 * the small helpers up to the keys of a whole note. Most cases write a list of timed lines as
 * transcript text, pass it with speaker turns to the function under test and compare the result as
 * one string per segment, which covers ids, speakers, keys, times and text together. The later
 * tests share one raw note with its turns and expected keys, so changing one of these constants
 * changes what several tests mean. A key has a current form and a legacy form, and the tests fix
 * when each is produced, since stored speaker overrides refer to segments by these strings.
 */
#include "speakers/alignment/SpeakerTurnAlignment.h"

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload stands at global scope
// beside the type it prints and not in the unnamed namespace below. A piece without a speaker
// shows as "-".
void PrintTo(const DiarizationManagerSentencePiece& piece, std::ostream* out) {
    *out << '(' << piece.text.toStdString() << ", " << piece.startTime << ", " << piece.endTime << ", "
         << piece.speakerId.value_or(u"-"_s).toStdString();
    // The source range is set on pieces that smoothing has rebuilt; pieces passed through
    // untouched have none and print just four fields.
    if (piece.sourceRange)
        *out << ", " << piece.sourceRange->first << "..." << piece.sourceRange->last;
    *out << ')';
}

namespace {

using AlignmentTestPiece = DiarizationManagerSentencePiece;

// The turn id stays null because the alignment results are compared by speaker, time and key, none
// of which come from it.
SpeakerTurn alignmentTestTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid(), speaker, start, end};
}

// Writes the layout that alignTranscriptToTurns reads back: bracketed start and end, two spaces,
// the text and a newline. The times pass through formatLineTime, so the cases use whole
// milliseconds at the finest, such as 8.001, which still comes back as 8.001 in the expected
// segments.
QString alignmentTimedText(const QList<TimedText>& lines) {
    QString text;
    for (const TimedText& line : lines)
        text += u'[' + formatLineTime(line.startTime) + u" --> "_s + formatLineTime(line.endTime) + u"]  "_s +
                line.text + u'\n';
    return text;
}

// One line per segment, so a failure shows which field of which piece
// differs.
QStringList describedAlignedSegments(const QList<DiarizationManagerAlignedSegment>& segments) {
    QStringList lines;
    for (const DiarizationManagerAlignedSegment& segment : segments) {
        // The order is id, speaker/original speaker, key, [start end], text. QString::number
        // writes a double with up to six significant digits and no trailing zeros, so 3.0 appears
        // as "3" and 13.001 in full; expected strings must be written the same way.
        lines.append(QString::number(segment.id) + u' ' + segment.speakerId.value_or(u"-"_s) + u'/' +
                     segment.originalSpeakerId.value_or(u"-"_s) + u' ' + segment.projectionKey + u" ["_s +
                     QString::number(segment.startTime) + u' ' + QString::number(segment.endTime) + u"] "_s +
                     segment.text);
    }
    return lines;
}

// Used where only the identity of the segments matters, so that a case does not depend on their
// text or speakers.
QStringList alignedKeysOf(const QList<DiarizationManagerAlignedSegment>& segments) {
    QStringList keys;
    for (const DiarizationManagerAlignedSegment& segment : segments)
        keys.append(segment.projectionKey);
    return keys;
}

// A raw note of three lines; the middle one is cut at 8 s, where the
// speaker changes, into "Today we talk about rivers." (3-8 s, S1) and "Then
// we talk about lakes." (8-13 s, S2).
const QList<TimedText> kAlignmentRawLines{
    {u"Hello and welcome."_s, 0, 3},
    {u"Today we talk about rivers. Then we talk about lakes."_s, 3, 13},
    {u"Thanks for listening."_s, 13, 16},
};
// The change at 8 s falls halfway through the middle line (3-13 s) and close to the end of its
// first sentence, which is why the cut leaves two whole sentences.
const QList<SpeakerTurn> kAlignmentRawTurns{alignmentTestTurn(u"S1"_s, 0, 8), alignmentTestTurn(u"S2"_s, 8, 16)};
// A current key holds the line's start and end, the piece's number within that line, then the
// piece's own start and end, all in milliseconds. The number restarts at 0 on each line: the
// middle line yields 0 and 1, and the last line begins at 0 again.
const QStringList kAlignmentRawKeys{u"aligned2:0-3000:0:0-3000"_s, u"aligned2:3000-13000:0:3000-8000"_s,
                           u"aligned2:3000-13000:1:8000-13000"_s, u"aligned2:13000-16000:0:13000-16000"_s};

} // namespace

TEST(SpeakerTurnAlignment, keysAreMadeOfWholeMilliseconds) {
    // The arguments follow the order of the key: line start, line end, piece number, piece start,
    // piece end.
    EXPECT_EQ(projectionKey(12.34, 15.0, 0, 12.34, 15.0), u"aligned2:12340-15000:0:12340-15000"_s);
    // Halves round away from zero: -1.5 ms becomes -2 and 2.5 ms becomes 3, while 0.4 ms becomes
    // 0. Another rounding rule would change keys that are already stored.
    EXPECT_EQ(projectionKey(-0.0015, 0.0025, 3, 0.0004, 1.25), u"aligned2:-2-3:3:0-1250"_s);
    // The legacy form has a number and the piece's own times, without the times of its line, and
    // separates the times with a colon instead of a hyphen.
    EXPECT_EQ(legacyProjectionKey(2, 1.2, 2.0), u"aligned:2:1200:2000"_s);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(projectionKey(0, 1, 0, nan, 1), std::nullopt);
    EXPECT_EQ(projectionKey(0, infinity, 0, 0, 1), std::nullopt);
    EXPECT_EQ(legacyProjectionKey(0, 0, nan), std::nullopt);
    // -1e300 is finite, but far beyond what an integer count of milliseconds can hold, so it
    // yields no key just as NaN does.
    EXPECT_EQ(legacyProjectionKey(0, -1e300, 0), std::nullopt);
    // Where no key can be formed there are no pieces either, whether the bad bound is the start or
    // the end and whether or not there are turns.
    EXPECT_TRUE(alignedPieces(u"Hello there."_s, {}, nan, 1).isEmpty());
    EXPECT_TRUE(alignedPieces(u"Hello there."_s, {alignmentTestTurn(u"A"_s, 0, 1)}, 0, infinity).isEmpty());
}

TEST(SpeakerTurnAlignment, dominantSpeakerHasTheLargestOverlapOrTheNearestMiddle) {
    // The turns meet at 10 s, so 8-12 overlaps each by 2 s and the first one wins, while 9-12
    // overlaps A by 1 s and B by 2 s.
    const QList<SpeakerTurn> adjacent{alignmentTestTurn(u"A"_s, 0, 10), alignmentTestTurn(u"B"_s, 10, 20)};
    // The middles are 2 and 8. The span 5-6 has its middle at 5.5, which is 3.5 from A and 2.5
    // from B, although it is 1 s from the nearer edge of both; this case tells a comparison of
    // middles from one of edges. The span 4.5-5.5 is 3 from both, so the first turn wins.
    const QList<SpeakerTurn> apart{alignmentTestTurn(u"A"_s, 0, 4), alignmentTestTurn(u"B"_s, 7, 9)};
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
        double start;
        double end;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"equal overlaps: the first turn", adjacent, 8, 12, u"A"_s},
        {"the larger overlap", adjacent, 9, 12, u"B"_s},
        {"no overlap: the nearest middle", apart, 5, 6, u"B"_s},
        {"equally near middles: the first turn", apart, 4.5, 5.5, u"A"_s},
        {"no turns", {}, 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dominantSpeaker(c.turns, c.start, c.end), c.expected);
    }
}

// Lines of 40 characters of piece text over 10 s: 0.25 s a character.
TEST(SpeakerTurnAlignment, shortRunsOfAnotherSpeakerInASentenceGoToItsMainSpeaker) {
    const QString shortLine = u"We walked down to the river and sat there."_s;
    const QString longLine = u"We walked down to the river then sat here."_s;
    struct Case {
        const char* name;
        QString line;
        double duration;
        QList<AlignmentTestPiece> pieces;
        QList<AlignmentTestPiece> expected;
    };
    // "and" runs from 6 to 7 s by its own times, yet it counts as 3 x 0.25 = 0.75 s, because the
    // length of a run is judged by its share of the characters and not by the piece's times.
    const QList<AlignmentTestPiece> threeCharacters{{u"We walked down to the river"_s, 0, 6, u"S1"_s, {}},
                                       {u"and"_s, 6, 7, u"S2"_s, {}},
                                       {u"sat there."_s, 7, 10, u"S1"_s, {}}};
    // Same times as above with one more character in the middle piece: 4 x 0.25 = 1.0 s, which is
    // long enough to keep its speaker.
    const QList<AlignmentTestPiece> fourCharacters{{u"We walked down to the river"_s, 0, 6, u"S1"_s, {}},
                                      {u"then"_s, 6, 7, u"S2"_s, {}},
                                      {u"sat here."_s, 7, 10, u"S1"_s, {}}};
    // "Yes." is S2's whole sentence, so S2 is the main speaker there and there is nothing to hand
    // over to S1.
    const QList<AlignmentTestPiece> ownSentence{{u"We walked down to the river."_s, 0, 6, u"S1"_s, {}},
                                   {u"Yes."_s, 6, 7, u"S2"_s, {}},
                                   {u"We sat."_s, 7, 10, u"S1"_s, {}}};
    // "So" (2 characters, 0.4 s) belongs to the sentence after "Good
    // morning."; the greeting keeps its speaker and is cut off its piece.
    const QList<AlignmentTestPiece> partOfAPiece{{u"Good morning. So"_s, 0, 4, u"S2"_s, {}},
                                    {u"we walked down to the river today."_s, 4, 10, u"S1"_s, {}}};
    // The run is joined across the sentence end to the fragment before it.
    const QList<AlignmentTestPiece> acrossSentences{{u"I agree. We walked"_s, 0, 4.5, u"S1"_s, {}},
                                       {u"and"_s, 4.5, 5.25, u"S2"_s, {}},
                                       {u"sat there."_s, 5.25, 7.75, u"S1"_s, {}}};
    // Where a piece is cut at a sentence end, the time follows the characters: "So" starts at
    // character 14 of the 16 in "Good morning. So", so the cut falls at 4 x 14/16 = 3.5 s. Both
    // results then name piece 0 in their source ranges, which may therefore overlap. Cases with
    // nothing to smooth expect the input back as it was, with empty source ranges and neighbours
    // of one speaker still unmerged; a single empty piece has that effect on the whole list, even
    // though "and" would otherwise move.
    const Case cases[] = {
        {"3 characters (0.75 s) go to the main speaker", shortLine, 10, threeCharacters,
         {{shortLine, 0, 10, u"S1"_s, AlignmentTestPiece::SourceRange{0, 2}}}},
        {"4 characters (1.0 s) keep their speaker", longLine, 10, fourCharacters, fourCharacters},
        {"a short sentence of its own keeps its speaker", u"We walked down to the river. Yes. We sat."_s, 10,
         ownSentence, ownSentence},
        {"a piece is cut at its sentence end", u"Good morning. So we walked down to the river today."_s, 10,
         partOfAPiece,
         {{u"Good morning."_s, 0, 3.5, u"S2"_s, AlignmentTestPiece::SourceRange{0, 0}},
          {u"So we walked down to the river today."_s, 3.5, 10, u"S1"_s, AlignmentTestPiece::SourceRange{0, 1}}}},
        {"merging joins fragments across a sentence end", u"I agree. We walked and sat there."_s, 7.75,
         acrossSentences,
         {{u"I agree. We walked and sat there."_s, 0, 7.75, u"S1"_s, AlignmentTestPiece::SourceRange{0, 2}}}},
        {"pieces not found in the line are left alone", longLine, 10, threeCharacters, threeCharacters},
        {"one speaker", shortLine, 10,
         {{u"We walked down to the river"_s, 0, 6, u"S1"_s, {}}, {u"and sat there."_s, 6, 10, u"S1"_s, {}}},
         {{u"We walked down to the river"_s, 0, 6, u"S1"_s, {}}, {u"and sat there."_s, 6, 10, u"S1"_s, {}}}},
        {"no duration", shortLine, 0, threeCharacters, threeCharacters},
        {"an empty piece", shortLine, 10,
         {threeCharacters[0], {QString(), 6, 6, u"S2"_s, {}}, threeCharacters[1], threeCharacters[2]},
         {threeCharacters[0], {QString(), 6, 6, u"S2"_s, {}}, threeCharacters[1], threeCharacters[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(smoothSpeakersWithinSentences(c.pieces, c.line, c.duration), c.expected);
    }
}

// Runs the whole path from text to segments under the current rules, without a reference text, so
// each key comes from the line's own times.
TEST(SpeakerTurnAlignment, linesAreCutGivenSpeakersAndKeyedByTheirTimes) {
    struct Case {
        const char* name;
        QList<TimedText> lines;
        QList<SpeakerTurn> turns;
        QStringList expected;
    };
    // It has no sentence end, so a cut or its absence in these cases cannot be put down to
    // punctuation.
    const QString counting = u"one two three four five six seven"_s;
    // The overlap case gives S1 0.5 s of the line and S2 9.5 s. In the nearest-middle case the
    // line's middle is 5.5, with A's at 2 and B's at 7.25, so B wins. A turn change cuts even when
    // both turns belong to one speaker, and the two pieces stay apart with numbers 0 and 1. The
    // smoothed piece replaces split pieces 0 to 2, so its key takes the first one's number and
    // start and the last one's end: 0:0-10000.
    const Case cases[] = {
        {"without turns one speakerless piece a line",
         {{u"Hello there."_s, 1.5, 3}, {counting, 3, 9}},
         {},
         {u"0 -/- aligned2:1500-3000:0:1500-3000 [1.5 3] Hello there."_s,
          u"1 -/- aligned2:3000-9000:0:3000-9000 [3 9] "_s + counting}},
        {"a turn starting 0.5 s into the line cuts nothing; the larger overlap wins",
         {{counting, 10, 20}},
         {alignmentTestTurn(u"S1"_s, 0, 10.5), alignmentTestTurn(u"S2"_s, 10.5, 30)},
         {u"0 S2/S2 aligned2:10000-20000:0:10000-20000 [10 20] "_s + counting}},
        {"equal overlaps go to the earlier turn",
         {{u"Fine."_s, 8, 12}},
         {alignmentTestTurn(u"A"_s, 0, 10), alignmentTestTurn(u"B"_s, 10, 20)},
         {u"0 A/A aligned2:8000-12000:0:8000-12000 [8 12] Fine."_s}},
        {"no overlapping turn: the nearest middle",
         {{u"Fine."_s, 5, 6}},
         {alignmentTestTurn(u"A"_s, 0, 4), alignmentTestTurn(u"B"_s, 6.5, 8)},
         {u"0 B/B aligned2:5000-6000:0:5000-6000 [5 6] Fine."_s}},
        {"two pieces of one speaker keep their own source times",
         {{u"First part here. Second part here."_s, 0, 10}},
         {alignmentTestTurn(u"A"_s, 0, 5), alignmentTestTurn(u"A"_s, 5, 10)},
         {u"0 A/A aligned2:0-10000:0:0-5000 [0 5] First part here."_s,
          u"1 A/A aligned2:0-10000:1:5000-10000 [5 10] Second part here."_s}},
        // Cut at 6.6 s and 7.4 s into "We walked down to the river", "and"
        // and "sat there.": 40 characters in 10 s, so "and" lasts 0.75 s.
        {"a smoothed piece is keyed by the split pieces it came from",
         {{u"We walked down to the river and sat there."_s, 0, 10}},
         {alignmentTestTurn(u"A"_s, 0, 6.6), alignmentTestTurn(u"B"_s, 6.6, 7.4), alignmentTestTurn(u"A"_s, 7.4, 10)},
         {u"0 A/A aligned2:0-10000:0:0-10000 [0 10] We walked down to the river and sat there."_s}},
        {"ids run over the whole note", kAlignmentRawLines, kAlignmentRawTurns,
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000 [3 8] Today we talk about rivers."_s,
          u"2 S2/S2 aligned2:3000-13000:1:8000-13000 [8 13] Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks for listening."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = alignmentTimedText(c.lines);
        // The third argument selects the legacy rules and the fourth is the reference text whose
        // keys may be inherited; both are off here.
        EXPECT_EQ(describedAlignedSegments(alignTranscriptToTurns(text, c.turns, false, std::nullopt)), c.expected);
    }
}

// The note's raw text is the reference; each case is one edited text.
TEST(SpeakerTurnAlignment, editedLinesKeepOrInheritTheKeysOfTheRawText) {
    const QString raw = alignmentTimedText(kAlignmentRawLines);
    // The cases below expect edited lines to inherit exactly these keys, so the test stops here if
    // the raw text itself no longer produces them.
    ASSERT_EQ(alignedKeysOf(alignTranscriptToTurns(raw, kAlignmentRawTurns, false, std::nullopt)), kAlignmentRawKeys);
    struct Case {
        const char* name;
        QList<TimedText> edited;
        QStringList expected;
    };
    // A line may overhang the raw piece by a millisecond and still inherit its key: 3-8.001 takes
    // the key of 3000-8000. A line from 5 to 11 s crosses the cut at 8 s, fits neither piece and
    // is keyed by its own times. "lakes" at 9-10 s lies inside the raw piece 8-13, but the longer
    // edited line already has that key, and giving it out twice would let one override apply to
    // two segments. An inherited key keeps the raw times while the segment shows the edited ones.
    const Case cases[] = {
        {"words changed, times kept: every key stays",
         {{u"Hello and good morning."_s, 0, 3}, kAlignmentRawLines[1], {u"Thanks a lot."_s, 13, 16}},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and good morning."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000 [3 8] Today we talk about rivers."_s,
          u"2 S2/S2 aligned2:3000-13000:1:8000-13000 [8 13] Then we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks a lot."_s}},
        {"a line cut in two: each half takes the piece it lies in, as one segment",
         {kAlignmentRawLines[0], {u"Today we discuss rivers, then"_s, 3, 8.001}, {u"we talk about lakes."_s, 8.001, 13},
          kAlignmentRawLines[2]},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S1/S1 aligned2:3000-13000:0:3000-8000 [3 8.001] Today we discuss rivers, then"_s,
          u"2 S2/S2 aligned2:3000-13000:1:8000-13000 [8.001 13] we talk about lakes."_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks for listening."_s}},
        {"a changed line across two pieces is aligned by itself",
         {kAlignmentRawLines[0], {u"we talk about rivers and lakes"_s, 5, 11}, kAlignmentRawLines[2]},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S1/S1 aligned2:5000-11000:0:5000-8000 [5 8] we talk about"_s,
          u"2 S2/S2 aligned2:5000-11000:1:8000-11000 [8 11] rivers and lakes"_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks for listening."_s}},
        {"a short line inside a longer edited line gets a key of its own",
         {kAlignmentRawLines[0], {u"Then we talk about lakes."_s, 8, 13.001}, {u"lakes"_s, 9, 10},
          kAlignmentRawLines[2]},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S2/S2 aligned2:3000-13000:1:8000-13000 [8 13.001] Then we talk about lakes."_s,
          u"2 S2/S2 aligned2:9000-10000:0:9000-10000 [9 10] lakes"_s,
          u"3 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks for listening."_s}},
        {"so does a line without length",
         {kAlignmentRawLines[0], {u"uh"_s, 9.5, 9.5}, kAlignmentRawLines[2]},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S2/S2 aligned2:9500-9500:0:9500-9500 [9.5 9.5] uh"_s,
          u"2 S2/S2 aligned2:13000-16000:0:13000-16000 [13 16] Thanks for listening."_s}},
        {"a line that lies in no raw line is aligned by itself",
         {kAlignmentRawLines[0], {u"And one more thing."_s, 16, 18}},
         {u"0 S1/S1 aligned2:0-3000:0:0-3000 [0 3] Hello and welcome."_s,
          u"1 S2/S2 aligned2:16000-18000:0:16000-18000 [16 18] And one more thing."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString edited = alignmentTimedText(c.edited);
        // The turns are the same for both texts; only the raw text is passed as the reference, so
        // a difference in keys comes from the edited lines alone.
        EXPECT_EQ(describedAlignedSegments(alignTranscriptToTurns(edited, kAlignmentRawTurns, false, raw)),
                  c.expected);
    }
}

TEST(SpeakerTurnAlignment, legacyNotesKeepTheEarlierCutsAndKeys) {
    const QString raw = alignmentTimedText(kAlignmentRawLines);
    // A 0.3-second turn, which the current rules ignore, cuts the last line;
    // the legacy rules neither smooth nor look at a reference.
    QList<SpeakerTurn> turns = kAlignmentRawTurns;
    // The start of this turn cuts the line but its end at 14.8 s does not, so the last piece runs
    // from 14.5 to 16 s. S2 overlaps that piece by 1.5 s and S3 by 0.3 s, so S3 appears in no
    // segment.
    turns.append(alignmentTestTurn(u"S3"_s, 14.5, 14.8));
    // The number in a legacy key runs over the whole note and equals the segment id, so one
    // additional cut renumbers the keys after it. 14.5 s is the middle of the line, and the 21
    // characters of its text break at the nearest space, after "Thanks for".
    const QStringList expected{
        u"0 S1/S1 aligned:0:0:3000 [0 3] Hello and welcome."_s,
        u"1 S1/S1 aligned:1:3000:8000 [3 8] Today we talk about rivers."_s,
        u"2 S2/S2 aligned:2:8000:13000 [8 13] Then we talk about lakes."_s,
        u"3 S2/S2 aligned:3:13000:14500 [13 14.5] Thanks for"_s,
        u"4 S2/S2 aligned:4:14500:16000 [14.5 16] listening."_s,
    };
    EXPECT_EQ(describedAlignedSegments(alignTranscriptToTurns(raw, turns, true, std::nullopt)), expected);
    // Without the legacy rules this line would take the key of the raw
    // piece it lies in.
    const QString edited = alignmentTimedText(
        {kAlignmentRawLines[0], {u"Today we discuss rivers"_s, 3, 8.001}, kAlignmentRawLines[2]});
    // The raw text is passed but has no effect: the edited line gets 3000:8001 from its own times.
    // The turn change at 8 s lies 1 ms before its end and does not cut it.
    EXPECT_EQ(alignedKeysOf(alignTranscriptToTurns(edited, turns, true, raw)),
              (QStringList{u"aligned:0:0:3000"_s, u"aligned:1:3000:8001"_s, u"aligned:2:13000:14500"_s,
                           u"aligned:3:14500:16000"_s}));
}

TEST(SpeakerTurnAlignment, projectionKeysFollowTheNotesFormOfAlignment) {
    // The ids are written in lower case here, while the expected keys have them in upper case
    // without braces; a key compared as a string depends on that.
    const QUuid first = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);
    const QUuid second = QUuid::fromString(u"{7c9e6679-7425-40de-944b-e07fc1f90ae7}"_s);
    const QList<SpeakerAttributedSegment> meeting{
        {first, u"__mq_me"_s, SpeakerAttributedSegment::Origin::microphone, u"Hi."_s, 0, 1},
        {second, u"S1"_s, SpeakerAttributedSegment::Origin::system, u"Hello."_s, 1, 2}};
    const QString raw = alignmentTimedText(kAlignmentRawLines);
    const QString edited = alignmentTimedText({kAlignmentRawLines[0], {u"Today we discuss rivers"_s, 3, 8.001}});
    // An override in the current form leaves the note under the current rules, so this case
    // expects the usual raw keys.
    const QList<SpeakerLabelOverride> currentOverride{{u"aligned2:0-3000:0:0-3000"_s, u"S2"_s}};
    // The second key has the legacy prefix "aligned:" in place of "aligned2:". One such key
    // switches the whole note, including the line whose override is in the current form.
    const QList<SpeakerLabelOverride> mixedOverrides{{u"aligned2:0-3000:0:0-3000"_s, u"S2"_s},
                                                     {u"aligned:1:3000:8000"_s, u"S1"_s}};
    struct Case {
        const char* name;
        ProjectionKeySource note;
        std::optional<QString> text;
        QStringList expected;
    };
    // Meeting segments take precedence whenever the list is present: an empty one gives no keys
    // even though text and turns are there. For the turns, too, an absent list differs from an
    // empty one: absent means no alignment and no keys, while empty gives one piece for each line,
    // so the middle line is keyed 3000-13000 uncut.
    const Case cases[] = {
        {"meeting segments, whatever the turns",
         {meeting, raw, kAlignmentRawTurns, std::nullopt, std::nullopt},
         std::nullopt,
         {u"meeting:0F8FAD5B-D9CB-469F-A165-70867728950E"_s, u"meeting:7C9E6679-7425-40DE-944B-E07FC1F90AE7"_s}},
        {"an empty list of meeting segments",
         {QList<SpeakerAttributedSegment>{}, raw, kAlignmentRawTurns, std::nullopt, std::nullopt},
         raw,
         {}},
        {"the note's own text", {std::nullopt, raw, kAlignmentRawTurns, currentOverride, std::nullopt}, std::nullopt,
         kAlignmentRawKeys},
        {"a given text over the note's",
         {std::nullopt, raw, kAlignmentRawTurns, std::nullopt, raw},
         edited,
         {u"aligned2:0-3000:0:0-3000"_s, u"aligned2:3000-13000:0:3000-8000"_s}},
        {"one legacy key among current ones makes the note legacy",
         {std::nullopt, raw, kAlignmentRawTurns, mixedOverrides, std::nullopt},
         std::nullopt,
         {u"aligned:0:0:3000"_s, u"aligned:1:3000:8000"_s, u"aligned:2:8000:13000"_s, u"aligned:3:13000:16000"_s}},
        {"no text", {std::nullopt, std::nullopt, kAlignmentRawTurns, std::nullopt, std::nullopt}, std::nullopt, {}},
        {"no turns", {std::nullopt, raw, std::nullopt, std::nullopt, std::nullopt}, std::nullopt, {}},
        {"an empty list of turns: speakerless pieces still have keys",
         {std::nullopt, raw, QList<SpeakerTurn>{}, std::nullopt, std::nullopt},
         std::nullopt,
         {u"aligned2:0-3000:0:0-3000"_s, u"aligned2:3000-13000:0:3000-13000"_s,
          u"aligned2:13000-16000:0:13000-16000"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument replaces the note's own text when it has a value; with nullopt the
        // text held in the note is used.
        EXPECT_EQ(projectionKeys(c.note, c.text), c.expected);
    }
}

TEST(SpeakerTurnAlignment, meetingSegmentsAreOnePieceEach) {
    const QUuid id = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);
    // Three sentences in one segment, to show that meeting segments are not split at sentence ends
    // and that the key comes from the segment's id and not from its times.
    const QList<SpeakerAttributedSegment> meeting{
        {id, u"__mq_me"_s, SpeakerAttributedSegment::Origin::microphone, u"Hi. How are you? I am fine."_s, 0.5, 9}};
    const QStringList expected{
        u"0 __mq_me/__mq_me meeting:0F8FAD5B-D9CB-469F-A165-70867728950E [0.5 9] Hi. How are you? I am fine."_s};
    EXPECT_EQ(describedAlignedSegments(meetingAlignedSegments(meeting)), expected);
    EXPECT_TRUE(meetingAlignedSegments({}).isEmpty());
}
