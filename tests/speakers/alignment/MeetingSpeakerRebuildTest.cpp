/*
 * Pins how stored meeting segments and timestamped text become speaker pieces. Microphone segments
 * go to the local user, system lines to the diarized speaker with enough overlap, and lines
 * without speech drop out. The helpers build turns and source segments with random ids and flatten
 * the results to values without ids, so that expected lists can be written out. The cut at turn
 * boundaries is passed in as a function, which lets these tests judge ownership, order, keys and
 * text apart from the choice of the cut.
 */
#include "speakers/alignment/MeetingSpeakerRebuild.h"

#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <string>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

using Origin = SpeakerAttributedSegment::Origin;

// A line cut as the table says (by its text), else kept whole: the real cut
// at turn boundaries is tested with the sentence pieces.
TurnBoundarySplit splitRebuildLinesByTable(QHash<QString, QList<TimedText>> cuts = {}) {
    // The table is captured by copy, so the returned function stays valid after this call ends. A
    // text found in the table brings the table's own times, not the line's start and end.
    return [cuts](const QString& text, const QList<SpeakerTurn>&, bool, double start, double end) {
        return cuts.value(text, QList<TimedText>{{text, start, end}});
    };
}

SpeakerTurn rebuildTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

MeetingSpeakerSourceSegment sourceSegment(bool microphone, const QString& text, double start, double end,
                                    QList<TimedText> lines = {}) {
    // Without explicit lines the segment counts as one timed line over its whole span. Lines
    // passed in may differ from the segment's text, which shows which of the two a rebuild reads.
    if (lines.isEmpty())
        lines.append(TimedText{text, start, end});
    // The id is random, and meetingTimestampedText falls back on ids when side and times are
    // equal, so a test with such a tie must set the ids itself.
    return MeetingSpeakerSourceSegment{QUuid::createUuid(), microphone, start, end, text, lines};
}

using RebuiltSpan = std::tuple<QString, Origin, QString, double, double>;

// Leaves out the piece's id, which can't be predicted; the two-track test checks ids on their own.
QList<RebuiltSpan> rebuildAttributedSpans(const QList<SpeakerAttributedSegment>& segments) {
    QList<RebuiltSpan> spans;
    for (const SpeakerAttributedSegment& s : segments)
        spans.append({s.speakerId, s.origin, s.text, s.startTime, s.endTime});
    return spans;
}

std::string describeRebuilt(const QList<RebuiltSpan>& spans) {
    std::string text;
    for (const auto& [speaker, origin, words, start, end] : spans)
        text += speaker.toStdString() + (origin == Origin::system ? " system " : " microphone ") +
                words.toStdString() + " " + std::to_string(start) + "-" + std::to_string(end) + "; ";
    return text;
}

QStringList rebuildSpeakersOf(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QStringList speakers;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        speakers.append(piece.speakerId.value_or(u"(none)"_s));
    return speakers;
}

} // namespace

TEST(MeetingSpeakerRebuild, writesLineTimesToTheMillisecond) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Rounding comes before the time is divided into fields: 59.9996 s is 59999.6 ms, becomes
    // 60000 and carries into the minute. 0.0625 s is exactly 62.5 ms even in binary, so it is a
    // true half, and it goes up to 063. Negative times become zero, and hours may grow past two
    // digits.
    const Case cases[] = {
        {3661.5, u"01:01:01.500"_s},  {3662.25, u"01:01:02.250"_s},   {0.0625, u"00:00:00.063"_s},
        {-0.0625, u"00:00:00.000"_s}, {-3.0, u"00:00:00.000"_s},      {59.9996, u"00:01:00.000"_s},
        {360000.0, u"100:00:00.000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timestampedLineTime(c.seconds), c.expected);
    }
}

TEST(MeetingSpeakerRebuild, writesSpokenLinesInTimeOrderOnOneLineEach) {
    // Two lines start at 3661.5, so the end decides: 3662.0 comes before 3662.25 although it is
    // listed last. Outer blanks are trimmed while the double blank inside "spaced  out" stays, and
    // a line break with the blanks after it shrinks to one blank. No line break follows the last
    // line.
    const QList<TimedText> lines{
        {u"later"_s, 3662.0, 3663.0},
        {u"How are\n  you"_s, 3661.5, 3662.25},
        {u"(silence)"_s, 0.0, 1.0},
        {u"   "_s, 1.0, 2.0},
        {u"12, 13."_s, 2.0, 3.0},
        {u"  spaced  out  "_s, 3661.5, 3662.0},
    };
    EXPECT_EQ(timestampedTextFromLines(lines), u"[01:01:01.500 --> 01:01:02.000]  spaced  out\n"
                                               u"[01:01:01.500 --> 01:01:02.250]  How are you\n"
                                               u"[01:01:02.000 --> 01:01:03.000]  later"_s);
    EXPECT_EQ(timestampedTextFromLines({{u"(silence)"_s, 0, 1}}), QString());
}

// Only speech counts: a silence marker, blanks, or digits and punctuation
// alone give no line and no speaker piece, on either side.
TEST(MeetingSpeakerRebuild, leavesOutSegmentsWithoutSpeech) {
    const QString unspoken[] = {u"(silence)"_s, u"  (silence) \n"_s, u"    "_s, u"42, 17!"_s, u""_s};
    const QList<SpeakerTurn> turns{rebuildTurn(u"S1"_s, 0, 10)};
    for (const QString& text : unspoken) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(isSpokenMeetingText(text));
        const QList<MeetingSpeakerSourceSegment> segments{sourceSegment(true, text, 0, 2),
                                                          sourceSegment(false, text, 3, 5)};
        EXPECT_EQ(meetingTimestampedText(segments), QString());
        EXPECT_TRUE(rebuildMeetingSpeakerSegments(segments, turns, false, 0, 0, splitRebuildLinesByTable()).isEmpty());
    }
    // Speech is not limited to ASCII letters. The silence marker rules a text out only when
    // nothing spoken stands beside it.
    EXPECT_TRUE(isSpokenMeetingText(u"\u00e9"_s));
    EXPECT_TRUE(isSpokenMeetingText(u"\u4f60\u597d"_s));
    EXPECT_TRUE(isSpokenMeetingText(u"(silence) yes"_s));
}

TEST(MeetingSpeakerRebuild, writesTheMeetingTextFarSideFirstAtEqualStarts) {
    MeetingSpeakerSourceSegment me = sourceSegment(true, u" I start "_s, 5.0, 6.0);
    MeetingSpeakerSourceSegment them = sourceSegment(false, u"They start"_s, 5.0, 7.0);
    MeetingSpeakerSourceSegment shorter = sourceSegment(true, u"Short"_s, 5.0, 5.5);
    MeetingSpeakerSourceSegment early = sourceSegment(true, u"Early\r\non two lines"_s, 1.0, 2.0);
    // These two agree in side, start and end, which leaves the id to decide. tieA is listed first
    // but has the larger id, so "tie b" before "tie a" shows that the order follows ids and not
    // the input.
    MeetingSpeakerSourceSegment tieA = sourceSegment(false, u"tie a"_s, 9.0, 10.0);
    MeetingSpeakerSourceSegment tieB = sourceSegment(false, u"tie b"_s, 9.0, 10.0);
    tieA.id = QUuid(u"{0b000000-0000-0000-0000-000000000000}"_s);
    tieB.id = QUuid(u"{0a000000-0000-0000-0000-000000000000}"_s);
    const QList<MeetingSpeakerSourceSegment> segments{me, tieA, them, shorter,
                                                      sourceSegment(false, u"(silence)"_s, 0, 1),
                                                      tieB, early};
    // The text stays as stored, but a line break would end the line early
    // and lose the words after it from every reader of the lines.
    EXPECT_EQ(meetingTimestampedText(segments), u"[00:00:01.000 --> 00:00:02.000]  Early on two lines\n"
                                                u"[00:00:05.000 --> 00:00:07.000]  They start\n"
                                                u"[00:00:05.000 --> 00:00:05.500]  Short\n"
                                                u"[00:00:05.000 --> 00:00:06.000]   I start \n"
                                                u"[00:00:09.000 --> 00:00:10.000]  tie b\n"
                                                u"[00:00:09.000 --> 00:00:10.000]  tie a"_s);
    EXPECT_EQ(meetingTimestampedText({}), QString());
}

// A piece goes to a speaker only when that speaker has at least 0.55 of all
// overlap and of the piece's length; anything less is the far side at large.
TEST(MeetingSpeakerRebuild, givesAPieceToTheSpeakerWhoClearlyOwnsIt) {
    const QString text = u"[00:00:00.000 --> 00:00:04.000]  a line"_s;
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
        double minimumOverlap;
        QString expected;
    };
    // The shares behind the outcomes: 2.5 of 4 s is 0.625 and passes, 2 of 4 s is 0.5 and fails.
    // S2's two turns of 1.5 s add up to 0.75 of the line. Where S1 and S2 both cover 0 to 3 s,
    // each has 0.75 of the line but only 3 of 6 s of the overlap, so neither gets it. The minimum
    // overlap is inclusive: 3 s meets 3.0 and misses 3.5.
    const Case cases[] = {
        {"2.5 s against 1.5 s", {rebuildTurn(u"S1"_s, 0, 2.5), rebuildTurn(u"S2"_s, 2.5, 4)}, 0, u"S1"_s},
        {"2.0 s of 4 s alone", {rebuildTurn(u"S1"_s, 0, 2)}, 0, u"__mq_others"_s},
        {"two turns of one speaker add up",
         {rebuildTurn(u"S2"_s, 0, 1.5), rebuildTurn(u"S2"_s, 2.5, 4), rebuildTurn(u"S1"_s, 1.5, 2.5)},
         0, u"S2"_s},
        {"equal shares", {rebuildTurn(u"S1"_s, 0, 2), rebuildTurn(u"S2"_s, 2, 4)}, 0, u"__mq_others"_s},
        {"most of the line but not of the overlap",
         {rebuildTurn(u"S1"_s, 0, 3), rebuildTurn(u"S2"_s, 0, 3)}, 0, u"__mq_others"_s},
        {"no turn near it", {rebuildTurn(u"S1"_s, 5, 9)}, 0, u"__mq_others"_s},
        {"no turns at all", {}, 0, u"__mq_others"_s},
        {"below the minimum overlap", {rebuildTurn(u"S1"_s, 0, 3)}, 3.5, u"__mq_others"_s},
        {"at the minimum overlap", {rebuildTurn(u"S1"_s, 0, 3)}, 3.0, u"S1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DiarizationManagerAlignedSegment> pieces =
            unkeyedAlignedSegments(text, c.turns, false, 0, c.minimumOverlap, splitRebuildLinesByTable());
        ASSERT_EQ(pieces.size(), 1);
        EXPECT_EQ(pieces[0].speakerId, c.expected);
        EXPECT_EQ(pieces[0].originalSpeakerId, c.expected);
    }
}

// Pieces are numbered over the whole text and keyed by their own times;
// the cut gets each line's text and times and the flag as given.
TEST(MeetingSpeakerRebuild, keysPiecesByIndexAndTheirOwnMilliseconds) {
    const QString text = u"[00:00:00.000 --> 00:00:02.000]  one two\n"
                         u"[00:01:01.000 --> 00:01:04.900]  three four five\n"_s;
    QList<std::tuple<QString, bool, double, double>> asked;
    const TurnBoundarySplit split = [&asked](const QString& line, const QList<SpeakerTurn>& turns, bool allTurns,
                                             double start, double end) {
        asked.append({line, allTurns, start, end});
        // The cut is handed the full list of turns, not just those that touch the line: each line
        // here overlaps only one of the two.
        EXPECT_EQ(turns.size(), 2);
        if (line == u"one two"_s)
            return QList<TimedText>{{line, start, end}};
        // The border 61.0625 s falls on half a millisecond. It rounds to 61063 in both keys that
        // use it, so neighbouring keys still meet, while the pieces keep the unrounded seconds.
        return QList<TimedText>{{u"three"_s, 61.0, 61.0625}, {u"four"_s, 61.0625, 61.25}, {u"five"_s, 61.25, 64.9}};
    };
    const QList<SpeakerTurn> turns{rebuildTurn(u"S1"_s, 0, 2), rebuildTurn(u"S2"_s, 61, 65)};
    const QList<DiarizationManagerAlignedSegment> pieces = unkeyedAlignedSegments(text, turns, true, 0, 0, split);

    const QList<std::tuple<QString, bool, double, double>> expectedAsks{{u"one two"_s, true, 0.0, 2.0},
                                                                        {u"three four five"_s, true, 61.0, 64.9}};
    EXPECT_EQ(asked, expectedAsks);
    // The first number in a key counts pieces over the whole text, so the second line goes on with
    // 1, 2 and 3. The line break that ends the text adds no piece.
    const QList<DiarizationManagerAlignedSegment> expected{
        {0, u"S1"_s, u"S1"_s, u"unkeyed:0:0:2000"_s, u"one two"_s, 0.0, 2.0},
        {1, u"S2"_s, u"S2"_s, u"unkeyed:1:61000:61063"_s, u"three"_s, 61.0, 61.0625},
        {2, u"S2"_s, u"S2"_s, u"unkeyed:2:61063:61250"_s, u"four"_s, 61.0625, 61.25},
        {3, u"S2"_s, u"S2"_s, u"unkeyed:3:61250:64900"_s, u"five"_s, 61.25, 64.9},
    };
    EXPECT_EQ(pieces, expected);
    EXPECT_TRUE(unkeyedAlignedSegments(QString(), turns, false, 0, 0, split).isEmpty());
}

// A piece shorter than the minimum is judged over a widened interval, half
// the missing length on each side as far as its neighbours leave room; its
// own times and key stay.
TEST(MeetingSpeakerRebuild, judgesShortPiecesOverAWidenedInterval) {
    const QString text = u"[00:00:01.000 --> 00:00:01.200]  b"_s;
    const QString crowded = u"[00:00:00.000 --> 00:00:03.000]  a b c"_s;
    const TurnBoundarySplit split = splitRebuildLinesByTable({{u"a b c"_s, {{u"a"_s, 0.0, 1.0}, {u"b"_s, 1.0, 1.2},
                                                                 {u"c"_s, 1.2, 3.0}}}});
    const QList<SpeakerTurn> aroundB{rebuildTurn(u"S2"_s, 0, 1), rebuildTurn(u"S1"_s, 1, 1.2),
                                     rebuildTurn(u"S2"_s, 1.2, 3)};
    struct Case {
        const char* name;
        QString text;
        QList<SpeakerTurn> turns;
        double minimumPiece;
        QStringList expected;
    };
    // The lone piece lasts 0.2 s and lacks 0.8 s, so it gains 0.4 s on each side. In 0.6 to 1.6 s
    // S2 has 0.4 + 0.4 = 0.8 s and S1 only 0.2 s, which moves the piece from S1 to S2. In the
    // crowded line "a" ends at 1.0 and "c" starts at 1.2, so "b" can't widen and stays with S1.
    const Case cases[] = {
        {"unwidened, the short turn owns it", text, aroundB, 0, {u"S1"_s}},
        {"widened to 0.6-1.6 s, the speaker around it does", text, aroundB, 1.0, {u"S2"_s}},
        {"its own short turn is too little of the widened length", text, {rebuildTurn(u"S1"_s, 1, 1.2)}, 1.0,
         {u"__mq_others"_s}},
        {"neighbours leave no room", crowded, aroundB, 1.0, {u"S2"_s, u"S1"_s, u"S2"_s}},
        // 0.1-0.3 s can take only 0.1 s before it (not below 0), so the rest
        // goes after: 0.0-1.0 s, of which S1 has 0.6 s; 0.0-0.7 s would
        // give it 0.3 s, too little.
        {"what the start cannot take goes after", u"[00:00:00.100 --> 00:00:00.300]  b"_s,
         {rebuildTurn(u"S1"_s, 0.4, 1.0)}, 1.0, {u"S1"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DiarizationManagerAlignedSegment> pieces =
            unkeyedAlignedSegments(c.text, c.turns, false, c.minimumPiece, 0, split);
        EXPECT_EQ(rebuildSpeakersOf(pieces), c.expected);
    }
    // The widened case again, now for what must not change: the speaker is judged over 600 to 1600
    // ms, but the key still says 1000:1200.
    const QList<DiarizationManagerAlignedSegment> widened = unkeyedAlignedSegments(text, aroundB, false, 1.0, 0, split);
    ASSERT_EQ(widened.size(), 1);
    EXPECT_EQ(widened[0].projectionKey, u"unkeyed:0:1000:1200"_s);
    EXPECT_EQ(widened[0].startTime, 1.0);
    EXPECT_EQ(widened[0].endTime, 1.2);
}

// The microphone track is the local user's whatever the turns say; the
// system track's lines go to the diarized speakers by overlap.
TEST(MeetingSpeakerRebuild, aTwoTrackMeetingGivesTheLocalUserAndDiarizedPieces) {
    // Pieces come from the lines, not from the segment's text: the line break before "you?" turns
    // into a blank, the "..." line drops out as unspoken, and the leading blank of " Fine,
    // thanks." stays.
    const QList<MeetingSpeakerSourceSegment> segments{
        sourceSegment(false, u"Hello there. How are you?"_s, 0.0, 4.0,
                {{u"Hello there."_s, 0.0, 2.0}, {u"How are\nyou?"_s, 2.0, 4.0}}),
        sourceSegment(true, u"Fine, thanks. ..."_s, 0.0, 3.0, {{u" Fine, thanks."_s, 0.0, 2.5}, {u"..."_s, 2.5, 3.0}}),
        sourceSegment(true, u"(silence)"_s, 3.0, 4.0),
        sourceSegment(false, u"Good to hear."_s, 5.0, 6.0),
        sourceSegment(false, u"Someone else."_s, 10.0, 12.0),
        sourceSegment(true, u"Bye."_s, 5.0, 5.5),
    };
    // S2 speaks over the local user's goodbye: the microphone side keeps it.
    const QList<SpeakerTurn> turns{rebuildTurn(u"S1"_s, 0, 4.2), rebuildTurn(u"S2"_s, 4.8, 6.0)};
    const QList<SpeakerAttributedSegment> rebuilt =
        rebuildMeetingSpeakerSegments(segments, turns, false, 0, 0, splitRebuildLinesByTable());
    // No turn reaches 10 s, so the last line falls to the far side at large. At 5.0 s the system
    // piece precedes "Bye." though it ends later.
    const QList<RebuiltSpan> expected{
        {u"S1"_s, Origin::system, u"Hello there."_s, 0.0, 2.0},
        {u"__mq_me"_s, Origin::microphone, u" Fine, thanks."_s, 0.0, 2.5},
        {u"S1"_s, Origin::system, u"How are you?"_s, 2.0, 4.0},
        {u"S2"_s, Origin::system, u"Good to hear."_s, 5.0, 6.0},
        {u"__mq_me"_s, Origin::microphone, u"Bye."_s, 5.0, 5.5},
        {u"__mq_others"_s, Origin::system, u"Someone else."_s, 10.0, 12.0},
    };
    const QList<RebuiltSpan> spans = rebuildAttributedSpans(rebuilt);
    EXPECT_EQ(spans, expected) << describeRebuilt(spans);

    // A set drops duplicates, so equal sizes prove the ids distinct. The null id needs its own
    // check, since a single one would still count as distinct.
    QSet<QUuid> ids;
    for (const SpeakerAttributedSegment& piece : rebuilt)
        ids.insert(piece.id);
    EXPECT_EQ(ids.size(), rebuilt.size());
    EXPECT_FALSE(ids.contains(QUuid()));

    // The derived turns line up with the pieces by index, microphone pieces included. Each takes
    // its piece's speaker and times but gets an id of its own.
    const QList<SpeakerTurn> rebuiltTurns = speakerTurnsFromSegments(rebuilt);
    ASSERT_EQ(rebuiltTurns.size(), rebuilt.size());
    for (qsizetype i = 0; i < rebuilt.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rebuiltTurns[i].speakerId, rebuilt[i].speakerId);
        EXPECT_EQ(rebuiltTurns[i].startTime, rebuilt[i].startTime);
        EXPECT_EQ(rebuiltTurns[i].endTime, rebuilt[i].endTime);
        EXPECT_FALSE(rebuiltTurns[i].id.isNull());
        EXPECT_NE(rebuiltTurns[i].id, rebuilt[i].id);
    }
}

// At one start, system before microphone; within one side, the shorter first.
TEST(MeetingSpeakerRebuild, ordersByStartThenSideThenEnd) {
    // "me first" leads by its start of 0.5 s although it ends last. At 1.0 s "them long" ends at
    // 4.0 yet precedes "me short", which ends at 2.0: the end is compared only within one side.
    const QList<MeetingSpeakerSourceSegment> segments{
        sourceSegment(true, u"me long"_s, 1.0, 3.0),
        sourceSegment(true, u"me short"_s, 1.0, 2.0),
        sourceSegment(false, u"them long"_s, 1.0, 4.0),
        sourceSegment(false, u"them short"_s, 1.0, 1.5),
        sourceSegment(true, u"me first"_s, 0.5, 9.0),
    };
    QStringList texts;
    for (const SpeakerAttributedSegment& piece :
         rebuildMeetingSpeakerSegments(segments, {rebuildTurn(u"S1"_s, 0, 9)}, false, 0, 0, splitRebuildLinesByTable()))
        texts.append(piece.text);
    EXPECT_EQ(texts, (QStringList{u"me first"_s, u"them short"_s, u"them long"_s, u"me short"_s, u"me long"_s}));
}

// The meeting's rebuild gives the words after a line break inside a line to
// that line's piece and its speaker.
TEST(MeetingSpeakerRebuild, keepsEveryWordOfALineWhateverLineBreaksItHolds) {
    const QList<SpeakerTurn> turns{rebuildTurn(u"S1"_s, 0, 2), rebuildTurn(u"S2"_s, 2, 4)};
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QList<DiarizationManagerAlignedSegment> pieces =
            unkeyedAlignedSegments(c.timedText, turns, false, 0, 0, splitRebuildLinesByTable());
        // One expectation serves every case: whichever line break stands inside a line, there are
        // exactly two pieces, with the same keys, words and times.
        const QList<DiarizationManagerAlignedSegment> expected{
            {0, u"S1"_s, u"S1"_s, u"unkeyed:0:0:2000"_s, TimedLineBreaks::kFirstWords, 0.0, 2.0},
            {1, u"S2"_s, u"S2"_s, u"unkeyed:1:2000:4000"_s, TimedLineBreaks::kSecondWords, 2.0, 4.0},
        };
        EXPECT_EQ(pieces, expected);
    }
}
