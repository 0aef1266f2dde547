/*
 * Pins how stored speaker corrections are laid over aligned pieces, and how corrections that
 * another one has superseded are found and removed. A correction pairs a key with a target
 * speaker: a piece's own key moves that piece, while "speaker:" plus a label moves the pieces that
 * originally had that speaker. Piece keys carry times in milliseconds, so a stored key may be
 * slightly off and still find its piece, which is also how two corrections can come to compete for
 * one piece. Application is tested with fixed rows and with seeded random input checked against a
 * small model; the removal tests work from keys alone and also check the log.
 */
#include "speakers/alignment/SpeakerLabelOverrides.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

using CorrectedPiece = DiarizationManagerAlignedSegment;
using StoredCorrections = std::optional<QList<SpeakerLabelOverride>>;

// Both speaker fields start equal, so any later difference comes from a correction. The text is
// built from the id, which makes a piece that ends up in the wrong place visible.
CorrectedPiece correctedPiece(qint64 id, const QString& key, std::optional<QString> speaker, double start,
                              double end) {
    return CorrectedPiece{id, speaker, speaker, key, u"piece %1"_s.arg(id), start, end};
}

// Builds a piece key from the line's times, the piece's index within the line and the piece's own
// times, all times in milliseconds: 0, 2000, 1, 1000, 2000 gives aligned2:0-2000:1:1000-2000.
QString currentFormKey(qint64 lineStart, qint64 lineEnd, int index, qint64 sourceStart, qint64 sourceEnd) {
    return u"aligned2:%1-%2:%3:%4-%5"_s.arg(lineStart).arg(lineEnd).arg(index).arg(sourceStart).arg(sourceEnd);
}

// Every field, so that a failure shows what differs.
QString describedCorrectedPiece(const CorrectedPiece& piece) {
    // The strings go in through one multi-argument call, so a percent sign inside a key or text is
    // not taken for a placeholder. Seventeen significant digits are enough to tell any two
    // different doubles apart.
    return u"%1 %2 %3/%4 %5 %6-%7"_s.arg(piece.id)
        .arg(piece.projectionKey, piece.speakerId.value_or(u"-"_s), piece.originalSpeakerId.value_or(u"-"_s),
             piece.text)
        .arg(piece.startTime, 0, 'g', 17)
        .arg(piece.endTime, 0, 'g', 17);
}

// Gives shown/original for each piece, with a dash for no speaker: S2/S1 is a piece diarized as S1
// and now shown as S2.
QStringList shownAndOriginalSpeakers(const QList<CorrectedPiece>& pieces) {
    QStringList shown;
    for (const CorrectedPiece& piece : pieces)
        shown.append(piece.speakerId.value_or(u"-"_s) + u'/' + piece.originalSpeakerId.value_or(u"-"_s));
    return shown;
}

} // namespace

TEST(SpeakerLabelOverrides, appliesPieceCorrectionsBeforeWholeSpeakerOnes) {
    // S1 speaks in two different lines, so a merge has to reach both pieces. The last piece has a
    // key without times, which can only be matched as a whole.
    const QList<CorrectedPiece> base{
        correctedPiece(0, u"aligned2:0-2000:0:0-1000"_s, u"S1"_s, 0, 1),
        correctedPiece(1, u"aligned2:0-2000:1:1000-2000"_s, u"S2"_s, 1, 2),
        correctedPiece(2, u"aligned2:2000-3000:0:2000-3000"_s, u"S1"_s, 2, 3),
        correctedPiece(3, u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"__mq_me"_s, 3, 4),
    };
    struct Case {
        const char* name;
        StoredCorrections corrections;
        QStringList expected;
    };
    // With S1 merged into S2 and the first piece moved to S3, the first piece shows S3 and the
    // third S2, while both keep S1 as original. In the row with the shifted key the line start and
    // the source end are each 1 ms off, so the tolerance holds for each time and not for their
    // sum. The bare prefix names no speaker and must leave the pieces alone.
    const Case cases[] = {
        {"none", std::nullopt, {u"S1/S1"_s, u"S2/S2"_s, u"S1/S1"_s, u"__mq_me/__mq_me"_s}},
        {"an empty list", QList<SpeakerLabelOverride>{}, {u"S1/S1"_s, u"S2/S2"_s, u"S1/S1"_s, u"__mq_me/__mq_me"_s}},
        {"a merge moves every piece of the speaker",
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}},
         {u"S2/S1"_s, u"S2/S2"_s, u"S2/S1"_s, u"__mq_me/__mq_me"_s}},
        {"the piece correction wins over the merge",
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}, {u"aligned2:0-2000:0:0-1000"_s, u"S3"_s}},
         {u"S3/S1"_s, u"S2/S2"_s, u"S2/S1"_s, u"__mq_me/__mq_me"_s}},
        {"a merge of a speaker no piece has",
         QList<SpeakerLabelOverride>{{u"speaker:S9"_s, u"S2"_s}},
         {u"S1/S1"_s, u"S2/S2"_s, u"S1/S1"_s, u"__mq_me/__mq_me"_s}},
        {"the later of two corrections with one key",
         QList<SpeakerLabelOverride>{{u"aligned2:0-2000:1:1000-2000"_s, u"S3"_s},
                                     {u"aligned2:0-2000:1:1000-2000"_s, u"S4"_s}},
         {u"S1/S1"_s, u"S4/S2"_s, u"S1/S1"_s, u"__mq_me/__mq_me"_s}},
        {"a key 1 ms off",
         QList<SpeakerLabelOverride>{{u"aligned2:1-2000:1:1000-2001"_s, u"S3"_s}},
         {u"S1/S1"_s, u"S3/S2"_s, u"S1/S1"_s, u"__mq_me/__mq_me"_s}},
        {"a meeting key and the bare speaker prefix as piece keys",
         QList<SpeakerLabelOverride>{{u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"S1"_s},
                                     {u"speaker:"_s, u"S5"_s}},
         {u"S1/S1"_s, u"S2/S2"_s, u"S1/S1"_s, u"S1/__mq_me"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownAndOriginalSpeakers(applySpeakerLabelOverrides(base, c.corrections)), c.expected);
    }
}

// The corrected piece ends as S2/S2 even though S2 is also merged into S3, so the merge does not
// act on a speaker that a piece correction has just supplied. The second piece has neither a
// speaker nor a correction and stays without one.
TEST(SpeakerLabelOverrides, aPieceWithoutSpeakerTakesItsCorrectionAsBothSpeakers) {
    const QList<CorrectedPiece> base{correctedPiece(0, u"aligned2:0-1000:0:0-1000"_s, std::nullopt, 0, 1),
                                   correctedPiece(1, u"aligned2:1000-2000:0:1000-2000"_s, std::nullopt, 1, 2)};
    const StoredCorrections corrections =
        QList<SpeakerLabelOverride>{{u"aligned2:0-1000:0:0-1000"_s, u"S2"_s}, {u"speaker:S2"_s, u"S3"_s}};
    EXPECT_EQ(shownAndOriginalSpeakers(applySpeakerLabelOverrides(base, corrections)),
              (QStringList{u"S2/S2"_s, u"-/-"_s}));
}

// Random lines of pieces; each correction either merges one diarized speaker
// into another or moves one piece under its key with every time up to 1 ms
// off. Whatever the corrections, the pieces keep their ids, keys, texts and
// times, and each gets the speaker its corrections give it.
TEST(SpeakerLabelOverrides, correctionsChangeOnlySpeakersAndFindTheirPieceOneMillisecondOff) {
    // The fixed seed makes a failing round repeatable with the same build; the trace below gives
    // its number.
    std::mt19937 random(20261230);
    const QStringList speakers{u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        QList<CorrectedPiece> base;
        // Lines start after 1 ms, so that no key 1 ms off is negative (which never parses).
        qint64 lineStart = std::uniform_int_distribution<qint64>(1, 3000)(random);
        const int lines = std::uniform_int_distribution<int>(1, 6)(random);
        for (int line = 0; line < lines; ++line) {
            // A line lasts at least 500 ms and has at most three pieces, so each piece spans at
            // least 166 ms. A shift of 1 ms therefore cannot make a key fit a neighbouring piece.
            const qint64 lineEnd = lineStart + std::uniform_int_distribution<qint64>(500, 9000)(random);
            const int pieces = std::uniform_int_distribution<int>(1, 3)(random);
            for (int index = 0; index < pieces; ++index) {
                // Multiplying before dividing makes each piece end exactly where the next begins,
                // and the last one end at the line's end. A line from 1 to 501 with three pieces
                // is cut at 167 and 334.
                const qint64 from = lineStart + (lineEnd - lineStart) * index / pieces;
                const qint64 to = lineStart + (lineEnd - lineStart) * (index + 1) / pieces;
                const QString speaker = speakers[std::uniform_int_distribution<int>(0, 3)(random)];
                // The id equals the piece's position in the list. Keys hold milliseconds, while
                // the piece's times are in seconds.
                base.append(correctedPiece(base.size(), currentFormKey(lineStart, lineEnd, index, from, to), speaker,
                                         double(from) / 1000, double(to) / 1000));
            }
            // The gap may be zero, so one line can begin at the very millisecond where the
            // previous one ended.
            lineStart = lineEnd + std::uniform_int_distribution<qint64>(0, 2000)(random);
        }

        QList<SpeakerLabelOverride> corrections;
        // These two maps are the model of the expected result. A repeated merge of one speaker
        // overwrites the earlier entry, just as the later correction in the list is expected to
        // win.
        QHash<QString, QString> merges;
        QHash<qint64, QString> moves;
        const int count = std::uniform_int_distribution<int>(0, 5)(random);
        for (int n = 0; n < count; ++n) {
            const QString target = speakers[std::uniform_int_distribution<int>(0, 3)(random)];
            if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
                const QString merged = speakers[std::uniform_int_distribution<int>(0, 3)(random)];
                corrections.append({u"speaker:"_s + merged, target});
                merges.insert(merged, target);
                continue;
            }
            const auto which = std::uniform_int_distribution<qsizetype>(0, base.size() - 1)(random);
            // A second move of the same piece is skipped: with two shifted keys the winner would
            // depend on which lies closer, and the model does not work that out. A round can
            // therefore have fewer corrections than drawn.
            if (moves.contains(base[which].id))
                continue;
            // Nine is the length of "aligned2:". What remains splits at the colons into line
            // times, index and source times, so aligned2:1-501:0:1-167 gives 1-501, 0 and 1-167.
            const auto parsed = base[which].projectionKey.sliced(9).split(u':');
            const auto lineTimes = parsed[0].split(u'-');
            const auto sourceTimes = parsed[2].split(u'-');
            // Each call draws its own shift, so the four times move independently; the index is
            // copied unchanged. C++ does not fix the order in which the arguments below are
            // evaluated, so which time gets which shift can differ between compilers.
            const auto off = [&](const QString& ms) {
                return ms.toLongLong() + std::uniform_int_distribution<qint64>(-1, 1)(random);
            };
            corrections.append({currentFormKey(off(lineTimes[0]), off(lineTimes[1]), parsed[1].toInt(),
                                           off(sourceTimes[0]), off(sourceTimes[1])),
                                target});
            // Recorded under the id, because the stored key may no longer equal the piece's key.
            moves.insert(base[which].id, target);
        }

        const QList<CorrectedPiece> applied = applySpeakerLabelOverrides(base, corrections);
        // Stops the test on a size mismatch, since the loop indexes both lists together.
        ASSERT_EQ(applied.size(), base.size());
        for (qsizetype i = 0; i < base.size(); ++i) {
            CorrectedPiece expected = base[i];
            // A move comes first, then a merge of the original speaker, then the original itself.
            // The merge is looked up once, so merges do not chain: with S1 into S2 and S2 into S3,
            // a piece of S1 is expected to show S2. The optional can be dereferenced because every
            // piece generated here has a speaker.
            expected.speakerId = moves.value(expected.id, merges.value(*expected.originalSpeakerId,
                                                                      *expected.originalSpeakerId));
            EXPECT_EQ(describedCorrectedPiece(applied[i]), describedCorrectedPiece(expected));
        }
    }
}

TEST(SpeakerLabelOverrides, shadowedKeysAreLeftOversMatchingAPieceThatHasItsCorrection) {
    // The two variants each differ from the piece's key by 1 ms in a single time, near in the line
    // start and nearer in the source end, and the latter is expected to win. The last key lies
    // seconds away from the piece.
    const QString piece = u"aligned2:1000-2000:0:1000-2000"_s;
    const QString near = u"aligned2:1001-2000:0:1000-2000"_s;
    const QString nearer = u"aligned2:1000-2000:0:1000-2001"_s;
    const QString elsewhere = u"aligned2:7001-8000:0:7000-8000"_s;
    struct Case {
        const char* name;
        QStringList stored;
        QStringList current;
        QSet<QString> expected;
    };
    // A stored key is a shadow only if a current piece accepts it and another stored key serves
    // that piece better. Alone, a shifted key is still the correction in force and must be kept,
    // and with no current pieces there is nothing to shadow.
    const Case cases[] = {
        {"an exact correction shadows one 1 ms away", {near, piece}, {piece}, {near}},
        {"the closer of two fuzzy ones is chosen, the other is shadowed", {near, nearer}, {piece}, {near}},
        {"a lone fuzzy correction is the piece's own", {near}, {piece}, {}},
        {"a correction of a piece that is gone is no shadow", {piece, elsewhere}, {piece}, {}},
        {"a whole-speaker correction is never a shadow", {piece, u"speaker:S1"_s}, {piece}, {}},
        {"a repeated key counts once", {near, piece, near}, {piece}, {near}},
        {"no pieces", {near, piece}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shadowedOverrideKeys(c.stored, c.current), c.expected);
    }
}

// The user moved a piece, whose key then changed by 1 ms with a transcript
// edit, and moved it again under its new key: before the timeline is
// rewritten the older correction goes.
TEST(SpeakerLabelOverrides, dropsTheOlderCorrectionOfARekeyedPieceWithOneLogLine) {
    // Parsed from lower case, while the expected log line has the id in upper case and without
    // braces.
    const QUuid message = QUuid::fromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s);
    // The two keys differ by 1 ms in the line start and in the source end, so the older one still
    // matches the piece that now has the newer key.
    const QString older = u"aligned2:1000-5000:1:2000-3000"_s;
    const QString newer = u"aligned2:1001-5000:1:2000-2999"_s;
    const QString merge = u"speaker:S1"_s;
    const QStringList projectionKeys{u"aligned2:1001-5000:0:1001-2000"_s, newer};
    const QString logged = u"[SpeakerEdit] Dropped 1 shadowed speaker correction(s) for message "
                           "6F9619FF-8B86-D011-B42D-00C04FC964FF before rewriting its timeline"_s;

    LogCapture log;
    // The older key is stored twice, with S3 and S5. Both entries must go, or the one left would
    // remain a shadow, yet the count is 1 because it counts keys and not entries. The merge and
    // the newer correction keep their order.
    const ShadowedCorrectionsDrop drop = dropShadowedSpeakerCorrections(
        QList<SpeakerLabelOverride>{{merge, u"S2"_s}, {older, u"S3"_s}, {newer, u"S4"_s}, {older, u"S5"_s}},
        projectionKeys, message);
    EXPECT_EQ(drop.droppedKeyCount, 1);
    EXPECT_EQ(drop.remainingOverrides, (QList<SpeakerLabelOverride>{{merge, u"S2"_s}, {newer, u"S4"_s}}));
    EXPECT_EQ(log.lines(), QStringList{logged});

    // Emptied here so that the final count covers only the calls that follow.
    log.clear();
    // The roles are reversed: the piece now has the older key, so the newer one is dropped. What
    // decides is the match with the current key, not the position in the stored list.
    const ShadowedCorrectionsDrop all =
        dropShadowedSpeakerCorrections(QList<SpeakerLabelOverride>{{older, u"S3"_s}, {newer, u"S4"_s}},
                                       QStringList{older}, message);
    EXPECT_EQ(all.droppedKeyCount, 1);
    EXPECT_EQ(all.remainingOverrides, (QList<SpeakerLabelOverride>{{older, u"S3"_s}}));

    // Three inputs with nothing to drop: no stored corrections, an empty list, and one that
    // matches its piece exactly. The remaining list is nullopt even in the last case, so nullopt
    // means that nothing changed and must not be read as an empty list.
    for (const StoredCorrections& none : {StoredCorrections{}, StoredCorrections{QList<SpeakerLabelOverride>{}},
                                    StoredCorrections{QList<SpeakerLabelOverride>{{newer, u"S4"_s}}}}) {
        const ShadowedCorrectionsDrop nothing = dropShadowedSpeakerCorrections(none, projectionKeys, message);
        EXPECT_EQ(nothing.droppedKeyCount, 0);
        EXPECT_EQ(nothing.remainingOverrides, std::nullopt);
    }
    // The single line belongs to the reversed call above; the three calls that dropped nothing
    // must not log a drop.
    EXPECT_EQ(log.countStartingWith(u"[SpeakerEdit] Dropped"_s), 1);
}
