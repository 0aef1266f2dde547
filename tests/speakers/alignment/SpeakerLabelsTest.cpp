/*
 * Pins how speaker ids turn into what a reader sees: numbers, labels, blocks of speech and clock
 * times. The map from speakerNumbering has the type that speakerDisplayLabel takes, so the tests
 * for the two describe one path from diarized turns to a shown name. The ids `__mq_me` and
 * `__mq_others` are reserved: they get fixed labels and stay out of the count. Larger checks are
 * tables of named cases, and SCOPED_TRACE puts the failing case into the message.
 */
#include "speakers/alignment/SpeakerLabels.h"

#include "speakers/alignment/SpeakerLabelTexts.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each turn gets a fresh random id, so an expected value can rest only on the speaker and the
// times.
SpeakerTurn numberingTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

// The speaker goes in twice, as the shown and as the original one, as for a piece without
// corrections. The key comes from the id, so two pieces of a block stay distinct when compared.
DiarizationManagerAlignedSegment blockPiece(qint64 id, std::optional<QString> speaker, double start, double end) {
    return DiarizationManagerAlignedSegment{id, speaker, speaker, u"key %1"_s.arg(id), u"text"_s, start, end};
}

} // namespace

TEST(SpeakerLabels, everyLabelKeyHasAnEnglishText) {
    expectEnglishFor({kSpeakerMeLabel, kSpeakerOthersLabel, kSpeakerNumberedLabel, kSpeakerUnknownLabel});
    EXPECT_EQ(kSpeakerNumberedLabel.text().arg(3), u"Speaker 3"_s);
}

TEST(SpeakerLabels, numbersDiarizedSpeakersByFirstAppearanceInTime) {
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
        QHash<QString, int> expected;
    };
    // Numbers start at 1 and go by a speaker's earliest start. In the first case A starts at 0 and
    // B at 1, so they get 1 and 2; A's second turn at 4 adds nothing, and `__mq_me` takes no
    // number although it starts at 0 too.
    const Case cases[] = {
        {"overlapping turns and the local user",
         {numberingTurn(u"A"_s, 0, 2), numberingTurn(u"B"_s, 1, 3), numberingTurn(u"A"_s, 4, 5),
          numberingTurn(u"__mq_me"_s, 0, 9)},
         {{u"A"_s, 1}, {u"B"_s, 2}}},
        {"stored out of order",
         {numberingTurn(u"B"_s, 5, 6), numberingTurn(u"A"_s, 1, 2)},
         {{u"A"_s, 1}, {u"B"_s, 2}}},
        {"equal starts keep their stored order",
         {numberingTurn(u"S2"_s, 1, 2), numberingTurn(u"S1"_s, 1, 3)},
         {{u"S2"_s, 1}, {u"S1"_s, 2}}},
        {"the reserved ids never take a number",
         {numberingTurn(u"__mq_others"_s, 0, 1), numberingTurn(u"__mq_me"_s, 1, 2), numberingTurn(u"S7"_s, 2, 3)},
         {{u"S7"_s, 1}}},
        {"no turns", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speakerNumbering(c.turns), c.expected);
    }
}

TEST(SpeakerLabels, labelsAreTheUsersNameElseTheBuiltInLabel) {
    const QHash<QString, int> numbering{{u"S1"_s, 1}, {u"S2"_s, 2}};
    // Blank-padded and empty names are both present because they differ: " Ann " is shown with its
    // spaces, while an empty name falls back to the built-in label.
    const QMap<QString, QString> names{
        {u"S2"_s, u" Ann "_s}, {u"S3"_s, u""_s}, {u"__mq_me"_s, u"Me myself"_s}, {u"__mq_others"_s, u""_s}};
    struct Case {
        const char* name;
        std::optional<QString> speaker;
        QHash<QString, int> numbering;
        std::optional<QMap<QString, QString>> names;
        QString expected;
    };
    // A speaker the numbering lacks is shown as "Speaker 0", a number that real numbering, which
    // starts at 1, does not give out. Only an absent speaker becomes "Unknown speaker".
    const Case cases[] = {
        {"numbered", u"S1"_s, numbering, names, u"Speaker 1"_s},
        {"named, untrimmed", u"S2"_s, numbering, names, u" Ann "_s},
        {"an empty name is no name", u"S3"_s, numbering, names, u"Speaker 0"_s},
        {"missing from the numbering", u"S9"_s, numbering, std::nullopt, u"Speaker 0"_s},
        {"an empty numbering", u"S1"_s, {}, std::nullopt, u"Speaker 0"_s},
        {"an empty names map", u"S2"_s, numbering, QMap<QString, QString>{}, u"Speaker 2"_s},
        {"the local user", u"__mq_me"_s, numbering, std::nullopt, u"Me"_s},
        {"the local user named", u"__mq_me"_s, numbering, names, u"Me myself"_s},
        {"uncertain remote speech", u"__mq_others"_s, numbering, names, u"Others"_s},
        {"no speaker", std::nullopt, numbering, names, u"Unknown speaker"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speakerDisplayLabel(c.speaker, c.numbering, c.names), c.expected);
    }
}

TEST(SpeakerLabels, blocksAreRunsOfOneSpeakerEndingWithTheirLastPiece) {
    // Piece 0 ends at 4, later than piece 1, which ends at 3. The block of both must end at 3, so
    // the end is the last piece's and not the largest one.
    const QList<DiarizationManagerAlignedSegment> pieces{
        blockPiece(0, u"A"_s, 0, 4), blockPiece(1, u"A"_s, 2, 3),      blockPiece(2, std::nullopt, 3, 5),
        blockPiece(3, std::nullopt, 5, 6), blockPiece(4, u"B"_s, 6, 7), blockPiece(5, u"A"_s, 7, 8)};
    // A speaker who returns after someone else opens a new block: A owns blocks 0 and 3.
    // Neighbouring pieces without a speaker form a block as well.
    const QList<DiarizationManagerSpeakerBlock> expected{
        {0, u"A"_s, 0, 3, {pieces[0], pieces[1]}},
        {1, std::nullopt, 3, 6, {pieces[2], pieces[3]}},
        {2, u"B"_s, 6, 7, {pieces[4]}},
        {3, u"A"_s, 7, 8, {pieces[5]}},
    };
    EXPECT_EQ(mergeAdjacentSpeakerBlocks(pieces), expected);
    EXPECT_TRUE(mergeAdjacentSpeakerBlocks({}).isEmpty());
    const QList<DiarizationManagerAlignedSegment> caseDiffers{blockPiece(0, u"s1"_s, 0, 1),
                                                              blockPiece(1, u"S1"_s, 1, 2)};
    EXPECT_EQ(mergeAdjacentSpeakerBlocks(caseDiffers).size(), 2);
}

TEST(SpeakerLabels, clockDurationsAreTruncatedWholeSeconds) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Fractions are cut, not rounded: 65.9 gives 1:05 and 3599.999 stays at 59:59. Hours appear
    // from 3600 on and may pass two digits; negative and non-finite input gives 0:00.
    const Case cases[] = {
        {0, u"0:00"_s},
        {65.9, u"1:05"_s},
        {3599, u"59:59"_s},
        {3599.999, u"59:59"_s},
        {3600, u"1:00:00"_s},
        {3725, u"1:02:05"_s},
        {360000, u"100:00:00"_s},
        {-3, u"0:00"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0:00"_s},
        {std::numeric_limits<double>::infinity(), u"0:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatClockDuration(c.seconds), c.expected);
    }
}
