/*
 * Checks when speakerPiecesForLines turns to the speaker alignment and how it converts the reply.
 * The fake alignment returns the pieces set in piecesByLine and records what it was asked, so a
 * test can tell "not asked" from "asked, but without an answer", although both give nullopt.
 */
#include "library/projection/SpeakerPiecesForLines.h"

#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

SpeakerTurn turn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

DiarizationManagerAlignedSegment aligned(const QString& text, double start, double end) {
    return DiarizationManagerAlignedSegment{0, u"S1"_s, u"S1"_s, u"key"_s, text, start, end};
}

// Two lines, which is why the alignment's replies below hold two lists of pieces.
const QString kStored = u"[00:00:00.000 --> 00:00:04.000] one two\n[00:00:04.000 --> 00:00:08.000] three\n"_s;

} // namespace

TEST(SpeakerPiecesForLines, asksForPiecesOnlyWhenALineHasASpeakerChangeInsideIt) {
    struct Case {
        const char* name;
        QList<std::pair<double, double>> lines;
        QList<SpeakerTurn> turns;
        bool asks;
    };
    // A change counts when a turn edge lies more than about 2 ms inside a line: 0.002 is still
    // taken as the line's own edge, while 3.997 in a line ending at 4 is 3 ms inside and asks. A
    // line without a turn over it asks as well, since the turns cannot show that it has one
    // speaker.
    const Case cases[] = {
        {"a turn starts inside the line", {{0, 4}}, {turn(u"S1"_s, 0, 2), turn(u"S2"_s, 2, 4)}, true},
        {"a turn ends inside a later line", {{4, 8}, {0, 4}}, {turn(u"S1"_s, 0, 4), turn(u"S2"_s, 4, 6)}, true},
        {"no turn over the line", {{0, 4}}, {turn(u"S1"_s, 5, 8)}, true},
        {"no turns at all", {{0, 4}}, {}, true},
        {"turn edges on the line's ends", {{0, 4}}, {turn(u"S1"_s, 0, 4)}, false},
        {"a turn edge 2 ms inside the line", {{0, 4}}, {turn(u"S1"_s, 0.002, 4), turn(u"S2"_s, 0, 0.002)}, false},
        {"a turn edge 3 ms inside the line", {{0, 4}}, {turn(u"S1"_s, 0, 3.997), turn(u"S2"_s, 3.997, 4)}, true},
        {"no lines asked", {}, {turn(u"S1"_s, 0, 2)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpeakerAlignment alignment;
        alignment.piecesByLine = QList<QList<DiarizationManagerAlignedSegment>>{{aligned(u"one"_s, 0, 2)}, {}};
        const auto pieces = speakerPiecesForLines(c.lines, c.turns, kStored, u"raw lines"_s, alignment);
        // The alignment receives the complete stored timeline, not just the lines in question.
        EXPECT_EQ(alignment.groupingAskedFor, c.asks ? QStringList{kStored} : QStringList{});
        EXPECT_EQ(pieces.has_value(), c.asks);
    }
}

TEST(SpeakerPiecesForLines, answersEveryStoredLineWithItsAlignedPiecesOrNothing) {
    const QList<SpeakerTurn> turns{turn(u"S1"_s, 0, 1.5), turn(u"S2"_s, 1.5, 8)};
    FakeSpeakerAlignment alignment;
    alignment.piecesByLine = QList<QList<DiarizationManagerAlignedSegment>>{
        {aligned(u"one"_s, 0, 1.5), aligned(u"two"_s, 1.5, 4)}, {aligned(u"three"_s, 4, 8)}};

    // Only the first line is asked about, yet the answer covers both stored lines, so callers can
    // match entries to lines by position.
    const auto pieces = speakerPiecesForLines({{0, 4}}, turns, kStored, u"raw lines"_s, alignment);

    const QList<QList<SpeakerPiece>> expected{{{u"one"_s, 0, 1.5}, {u"two"_s, 1.5, 4}}, {{u"three"_s, 4, 8}}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(alignment.groupingReferences, QList<std::optional<QString>>{u"raw lines"_s});

    // With no reply from the alignment the result is nullopt and not an empty list, even though
    // the turns do show a change at 1.5.
    alignment.piecesByLine.reset();
    EXPECT_EQ(speakerPiecesForLines({{0, 4}}, turns, kStored, std::nullopt, alignment), std::nullopt);
}
