/*
 * Pins the checks that stand between a user's speaker edit and the pieces it acts on: whether a
 * note may be edited, which pieces it has now, whether the pieces acted on still match, and how
 * pieces divide over lines. Only the fetch of the current pieces needs an alignment object, so a
 * recording double is passed in and its fields are read back afterwards. The other checks take
 * plain values and run as tables of named rows, where SCOPED_TRACE puts the row's name into a
 * failure. The tests share no state, so their order does not matter.
 */
#include "speakers/alignment/SpeakerEditGuard.h"

#include "library/projection/SpeakerAlignment.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Piece = DiarizationManagerAlignedSegment;

// Both speaker fields get the same value, so a piece starts out uncorrected. The times are fixed
// at 0 and 1, which leaves id, key, speaker and text as the only differences between two pieces.
Piece guardPiece(qint64 id, const QString& key, std::optional<QString> original, const QString& text = u"x"_s) {
    return Piece{id, original, original, key, text, 0, 1};
}

// Answers every question with one scripted list and records what it was
// asked, so a test sees whether the alignment was consulted at all.
class RecordingSpeakerAlignment final : public SpeakerAlignment {
public:
    // Set this before the call; it is returned unchanged whatever the arguments are.
    QList<Piece> answer;
    // The recording fields are mutable because the overridden methods are const.
    mutable int asked = 0;
    mutable QString askedText;
    // An empty optional here can mean a nullopt argument or no call at all; the counter tells the
    // two apart.
    mutable std::optional<QList<SpeakerAttributedSegment>> askedSegments;
    mutable std::optional<QList<SpeakerLabelOverride>> askedOverrides;
    mutable std::optional<QString> askedReference;

    // The speaker turns are left unnamed and unrecorded, so a test cannot verify them through this
    // double.
    QList<Piece> buildSpeakerBlocks(const QString& timestampedText, const QList<SpeakerTurn>&,
                                    const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                                    const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                                    const std::optional<QString>& referenceTimestampedText) const override {
        ++asked;
        askedText = timestampedText;
        askedSegments = speakerSegments;
        askedOverrides = labelOverrides;
        askedReference = referenceTimestampedText;
        return answer;
    }
    // This and the next override give neutral results and leave the counter alone, so the count
    // covers buildSpeakerBlocks only.
    int dropShadowedSpeakerCorrections(Message&, const QString&) const override { return 0; }
    std::optional<QList<QList<Piece>>> alignedSegmentsByLine(const QString&, const QList<SpeakerTurn>&,
                                                             const std::optional<QString>&) const override {
        return std::nullopt;
    }
};

} // namespace

TEST(SpeakerEditGuard, blocksEditsOfANoteBeingTranscribedOrIdentified) {
    const QUuid note = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    struct Case {
        const char* name;
        std::optional<QUuid> active;
        bool transcribing;
        bool blocked;
    };
    // The active id blocks only when it equals the edited note, while the transcribing flag blocks
    // by itself. In the last row the active id belongs to another note, so the flag alone must
    // give true.
    const Case cases[] = {
        {"idle", std::nullopt, false, false},
        {"its speakers are being identified", note, false, true},
        {"another note's speakers are being identified", other, false, false},
        {"it is being transcribed", std::nullopt, true, true},
        {"transcribed while another is identified", other, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSpeakerEditingBlocked(note, c.active, c.transcribing), c.blocked);
    }
}

TEST(SpeakerEditGuard, alignsOnlyANoteWithTimedTextAndTurns) {
    RecordingSpeakerAlignment alignment;
    // The scripted answer is not empty, so an empty result below cannot have come from the
    // alignment.
    alignment.answer = {guardPiece(0, u"k"_s, u"S1"_s)};
    const QList<SpeakerTurn> turns{{QUuid::createUuid(), u"S1"_s, 0, 1}};
    const QList<SpeakerLabelOverride> overrides{{u"speaker:S1"_s, u"S2"_s}};
    const QList<SpeakerAttributedSegment> segments{};

    // First the text is missing, then the turns. Overrides are passed both times, which shows that
    // corrections alone are no reason to align.
    EXPECT_TRUE(
        currentAlignedSegments(alignment, std::nullopt, turns, std::nullopt, overrides, std::nullopt).isEmpty());
    EXPECT_TRUE(currentAlignedSegments(alignment, u"text"_s, std::nullopt, std::nullopt, overrides, std::nullopt)
                    .isEmpty());
    // Empty results would not prove that the alignment was skipped; the zero count does.
    EXPECT_EQ(alignment.asked, 0);

    // An empty list of turns still counts as having turns; only nullopt stops the alignment. The
    // empty segment list must likewise arrive as a list, because an optional holding an empty list
    // does not equal nullopt.
    EXPECT_EQ(currentAlignedSegments(alignment, u"text"_s, QList<SpeakerTurn>{}, segments, overrides, u"raw"_s),
              alignment.answer);
    EXPECT_EQ(alignment.asked, 1);
    EXPECT_EQ(alignment.askedText, u"text"_s);
    EXPECT_EQ(alignment.askedSegments, segments);
    EXPECT_EQ(alignment.askedOverrides, overrides);
    EXPECT_EQ(alignment.askedReference, u"raw"_s);
}

// A move goes ahead only while the pieces the user saw are, key by key,
// the pieces the note has now.
TEST(SpeakerEditGuard, refusesAMoveWhenTheAlignmentChangedUnderIt) {
    // Each key sets up one situation: a is held once, b three times, c twice with different
    // speakers, d twice with a missing and an empty speaker, e twice with the same speaker.
    const QList<Piece> current{guardPiece(0, u"a"_s, u"S1"_s), guardPiece(1, u"b"_s, u"S1"_s),
                               guardPiece(2, u"b"_s, u"S1"_s), guardPiece(3, u"b"_s, u"S1"_s),
                               guardPiece(4, u"c"_s, u"S1"_s), guardPiece(5, u"c"_s, u"S2"_s),
                               guardPiece(6, u"d"_s, std::nullopt), guardPiece(7, u"d"_s, u""_s),
                               guardPiece(8, u"e"_s, u"S1"_s), guardPiece(9, u"e"_s, u"S1"_s)};
    struct Case {
        const char* name;
        QList<Piece> actedOn;
        bool matches;
    };
    // An empty selection is refused rather than matching trivially. A piece listed twice counts
    // once, so two entries of a fit the single current one, whereas two different pieces of b fall
    // short of three. Both pieces of c are refused although they equal the current ones, because
    // their speakers disagree. One bad key refuses the whole move.
    const Case cases[] = {
        {"nothing acted on", {}, false},
        {"one piece still there", {guardPiece(0, u"a"_s, u"S1"_s)}, true},
        {"the same piece twice", {guardPiece(0, u"a"_s, u"S1"_s), guardPiece(0, u"a"_s, u"S1"_s)}, true},
        {"a key the note no longer has", {guardPiece(0, u"gone"_s, u"S1"_s)}, false},
        {"two pieces of a key that now has three", {guardPiece(1, u"b"_s, u"S1"_s), guardPiece(2, u"b"_s, u"S1"_s)},
         false},
        {"all three of that key", {guardPiece(1, u"b"_s, u"S1"_s), guardPiece(2, u"b"_s, u"S1"_s),
                                   guardPiece(3, u"b"_s, u"S1"_s)}, true},
        {"one of a key held twice", {guardPiece(8, u"e"_s, u"S1"_s)}, false},
        {"both of a key whose pieces agree", {guardPiece(8, u"e"_s, u"S1"_s), guardPiece(9, u"e"_s, u"S1"_s)}, true},
        {"both of a key whose pieces disagree", {guardPiece(4, u"c"_s, u"S1"_s), guardPiece(5, u"c"_s, u"S2"_s)},
         false},
        {"no speaker and an empty one agree", {guardPiece(6, u"d"_s, std::nullopt), guardPiece(7, u"d"_s, u""_s)},
         true},
        {"one good key and one gone", {guardPiece(0, u"a"_s, u"S1"_s), guardPiece(1, u"gone"_s, u"S1"_s)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alignmentStillMatches(c.actedOn, current), c.matches);
    }
}

// Pieces are shared out over the lines by their characters that are not
// whitespace; anything but an exact fill gives no grouping.
TEST(SpeakerEditGuard, groupsPiecesByTheLinesTheyFill) {
    // The first line has five characters that count, the second none, so a correct grouping still
    // needs an empty group for the second line.
    const QList<TimedText> lines{{u"ab cde"_s, 0, 2}, {u""_s, 2, 3}};
    const Piece three = guardPiece(0, u"k0"_s, u"S1"_s, u"ab c"_s);
    const Piece two = guardPiece(1, u"k1"_s, u"S2"_s, u" de "_s);
    const Piece otherThree = guardPiece(1, u"k1"_s, u"S2"_s, u"def"_s);
    const Piece blank = guardPiece(2, u"k2"_s, u"S2"_s, u"  "_s);
    using Groups = std::optional<QList<QList<Piece>>>;
    struct Case {
        const char* name;
        QList<TimedText> lines;
        QList<Piece> pieces;
        Groups expected;
    };
    // In the first row 3 + 2 fills the five exactly; 3 + 3 makes six and overruns. A blank piece
    // adds nothing, so it fits between 3 and 2, yet after the last line is filled it is left over
    // and voids the grouping. The accented letter and the emoji take six UTF-16 units but read as
    // two characters, one per piece. No lines with no pieces gives an empty list, which is
    // distinct from nullopt.
    const Case cases[] = {
        {"5 and 0 characters over 3 and 2", lines, {three, two}, QList<QList<Piece>>{{three, two}, {}}},
        {"3 and 3 characters overrun the line", lines, {three, otherThree}, std::nullopt},
        {"too few pieces", lines, {three}, std::nullopt},
        {"a piece left over", lines, {three, two, blank}, std::nullopt},
        {"a blank piece inside a line", {{u"abcde"_s, 0, 2}}, {three, blank, two},
         QList<QList<Piece>>{{three, blank, two}}},
        {"characters, not code units",
         {{u"e\u0301\U0001F44D\U0001F3FD"_s, 0, 1}},
         {guardPiece(0, u"k"_s, u"S1"_s, u"e\u0301"_s), guardPiece(1, u"l"_s, u"S1"_s, u"\U0001F44D\U0001F3FD"_s)},
         QList<QList<Piece>>{{guardPiece(0, u"k"_s, u"S1"_s, u"e\u0301"_s),
                              guardPiece(1, u"l"_s, u"S1"_s, u"\U0001F44D\U0001F3FD"_s)}}},
        {"no lines, no pieces", {}, {}, QList<QList<Piece>>{}},
        {"no lines, one piece", {}, {three}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupAlignedSegmentsByLine(c.lines, c.pieces), c.expected);
    }
}
