/*
 * Pins how stored speaker corrections are read back and carried over when the transcript text
 * changes. Whole-speaker entries are told from piece entries by their key prefix, and so are
 * entries left by the earlier alignment. For new lines, the pieces before and after an edit are
 * compared: a line typed into a sentence the user had moved takes over that sentence's speaker
 * through an entry of its own. A result of nullopt from that step means nothing was added, not
 * that the stored corrections are gone.
 */
#include "speakers/alignment/SpeakerOverrideRewriting.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of the printed type.
void PrintTo(const SpeakerLabelOverride& entry, std::ostream* out) {
    *out << entry.segmentKey.toStdString() << "->" << entry.speakerId.toStdString();
}

namespace {

using Piece = DiarizationManagerAlignedSegment;
using Overrides = std::optional<QList<SpeakerLabelOverride>>;

// The parameters name the diarized speaker first, while the aggregate takes the shown one first.
// Swapping them would make a moved piece look like one moved the other way.
Piece piece(const QString& key, const QString& natural, const QString& shown, double start, double end) {
    return Piece{0, shown, natural, key, u"text"_s, start, end};
}

} // namespace

TEST(SpeakerOverrideRewriting, mapsWholeSpeakerCorrectionsOnlyLaterOnesWinning) {
    // S1 has two entries and the later one, S4, wins. The bare `speaker:` names nobody and the
    // `aligned2:` key belongs to a piece, so neither reaches the map.
    const Overrides overrides = QList<SpeakerLabelOverride>{
        {u"speaker:S1"_s, u"S2"_s}, {u"speaker:"_s, u"S9"_s}, {u"aligned2:0-1000:0:0-1000"_s, u"S3"_s},
        {u"speaker:S1"_s, u"S4"_s}, {u"speaker:S5"_s, u"S6"_s}};
    const QHash<QString, QString> expected{{u"S1"_s, u"S4"_s}, {u"S5"_s, u"S6"_s}};
    EXPECT_EQ(speakerMergeMap(overrides), expected);
    EXPECT_TRUE(speakerMergeMap(std::nullopt).isEmpty());
}

TEST(SpeakerOverrideRewriting, onlyKeysOfTheEarlierAlignmentAreLegacy) {
    EXPECT_FALSE(hasLegacyAlignedOverrides(std::nullopt));
    // `aligned2:` also begins with "aligned", so the check for the earlier form has to include the
    // colon.
    EXPECT_FALSE(hasLegacyAlignedOverrides(QList<SpeakerLabelOverride>{{u"aligned2:0-1:0:0-1"_s, u"S1"_s},
                                                                       {u"speaker:S1"_s, u"S2"_s}}));
    EXPECT_TRUE(hasLegacyAlignedOverrides(QList<SpeakerLabelOverride>{{u"aligned:2:1200:2000"_s, u"S1"_s}}));
}

// The user moved the sentence "moved" (10 s to 20 s, diarized S1) to S2 and
// then typed text into it and elsewhere.
TEST(SpeakerOverrideRewriting, typedLinesFollowTheMovedSentenceTheyLieIn) {
    const Overrides overrides = QList<SpeakerLabelOverride>{{u"moved"_s, u"S2"_s}};
    const QList<Piece> before{piece(u"first"_s, u"S1"_s, u"S1"_s, 0, 10), piece(u"moved"_s, u"S1"_s, u"S2"_s, 10, 20)};
    struct Case {
        const char* name;
        QList<Piece> after;
        Overrides expected;
    };
    // Half of the typed line must lie in the moved sentence, 10 to 20. At 15 to 25 it is 5 of 10
    // seconds, which is enough; at 16 to 30 it is 4 of 14, which is not. A line without length
    // counts as inside even at the end point, 20.
    const Case cases[] = {
        {"inside the moved sentence",
         {before[0], before[1], piece(u"typed"_s, u"S1"_s, u"S1"_s, 12, 18)},
         QList<SpeakerLabelOverride>{{u"moved"_s, u"S2"_s}, {u"typed"_s, u"S2"_s}}},
        {"exactly half inside",
         {before[0], before[1], piece(u"typed"_s, u"S1"_s, u"S1"_s, 15, 25)},
         QList<SpeakerLabelOverride>{{u"moved"_s, u"S2"_s}, {u"typed"_s, u"S2"_s}}},
        {"less than half inside", {before[0], before[1], piece(u"typed"_s, u"S1"_s, u"S1"_s, 16, 30)}, std::nullopt},
        {"outside every moved sentence", {before[0], before[1], piece(u"typed"_s, u"S1"_s, u"S1"_s, 2, 8)},
         std::nullopt},
        {"a point inside", {before[0], before[1], piece(u"a-typed"_s, u"S1"_s, u"S1"_s, 20, 20)},
         QList<SpeakerLabelOverride>{{u"a-typed"_s, u"S2"_s}, {u"moved"_s, u"S2"_s}}},
        {"already the moved speaker", {before[0], before[1], piece(u"typed"_s, u"S2"_s, u"S2"_s, 12, 18)},
         std::nullopt},
        {"the moved sentence did not survive", {before[0], piece(u"typed"_s, u"S1"_s, u"S1"_s, 12, 18)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inheritMovedSpeakers(overrides, before, c.after), c.expected);
    }
    // This line would inherit S2 if the move were stored, so the missing or empty list alone
    // accounts for the nullopt.
    const QList<Piece> typed{before[0], before[1], piece(u"typed"_s, u"S1"_s, u"S1"_s, 12, 18)};
    EXPECT_EQ(inheritMovedSpeakers(std::nullopt, before, typed), std::nullopt);
    EXPECT_EQ(inheritMovedSpeakers(QList<SpeakerLabelOverride>{}, before, typed), std::nullopt);
}

// A piece whose shown speaker comes from a whole-speaker merge is where the
// user's merge put it, not moved: typed text near it keeps its own speaker.
TEST(SpeakerOverrideRewriting, aMergedSpeakerIsNoMove) {
    const Overrides overrides = QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S3"_s}};
    const QList<Piece> before{piece(u"merged"_s, u"S1"_s, u"S3"_s, 10, 20)};
    const QList<Piece> after{before[0], piece(u"typed"_s, u"S2"_s, u"S2"_s, 12, 18)};
    EXPECT_EQ(inheritMovedSpeakers(overrides, before, after), std::nullopt);
}

TEST(SpeakerOverrideRewriting, theLargestOverlapWinsAndTheEarliestOnATie) {
    const Overrides overrides = QList<SpeakerLabelOverride>{{u"m1"_s, u"S2"_s}, {u"m2"_s, u"S3"_s}};
    const QList<Piece> before{piece(u"m1"_s, u"S1"_s, u"S2"_s, 0, 10), piece(u"m2"_s, u"S1"_s, u"S3"_s, 10, 20)};
    // Gives the speaker the typed piece "t" inherits, or nullopt if the result is absent or has no
    // entry for it.
    const auto speakerOf = [&](double start, double end) -> std::optional<QString> {
        const Overrides result =
            inheritMovedSpeakers(overrides, before, {before[0], before[1], piece(u"t"_s, u"S1"_s, u"S1"_s, start, end)});
        if (!result)
            return std::nullopt;
        for (const SpeakerLabelOverride& entry : *result) {
            if (entry.segmentKey == u"t"_s)
                return entry.speakerId;
        }
        return std::nullopt;
    };
    // From 8 to 14 the line shares 2 s with m1 and 4 s with m2, so m2's S3 wins. From 6 to 12 it
    // is 4 s against 2 s, and from 8 to 12 it is 2 s each, where the earlier m1 decides.
    EXPECT_EQ(speakerOf(8, 14), u"S3"_s);
    EXPECT_EQ(speakerOf(6, 12), u"S2"_s);
    EXPECT_EQ(speakerOf(8, 12), u"S2"_s);
}
