/*
 * Checks how long speaker turns are cut into blocks and how a block's pieces become one text with
 * links and playback highlighting. The two helpers build pieces and blocks by hand, so each test
 * states its times and texts directly. Sentence-end detection is tested first because the
 * splitting test relies on it to prefer some cuts over others. The tests share no state and can
 * run in any order.
 */
#include "ui/speakerview/SpeakerTranscriptBlocks.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

DiarizationManagerAlignedSegment blocksPiece(qint64 id, const QString& text, double start, double end) {
    DiarizationManagerAlignedSegment piece;
    piece.id = id;
    piece.speakerId = u"S1"_s;
    piece.text = text;
    piece.startTime = start;
    piece.endTime = end;
    return piece;
}

// The block takes its times from its first and last piece, so the list must not be empty and must
// be in time order.
DiarizationManagerSpeakerBlock blocksBlock(qint64 id, const QList<DiarizationManagerAlignedSegment>& pieces) {
    return DiarizationManagerSpeakerBlock{id, u"S1"_s, pieces.first().startTime, pieces.last().endTime, pieces};
}

} // namespace

TEST(SpeakerTranscriptBlocks, endsSentenceLooksPastClosingMarks) {
    struct Case {
        QString text;
        bool ends;
    };
    // Closing marks and spaces are skipped from the end before the last character is judged:
    // "Stop! '" ends a sentence, while "(aside)" comes down to a letter and does not. Text with
    // nothing left after skipping is no sentence end.
    const Case cases[] = {
        {u"Hello."_s, true},         {u"Hello.) "_s, true},      {u"Really?\u201D"_s, true},
        {u"Wait…"_s, true},          {u"好。」"_s, true},        {u"はい！』"_s, true},
        {u"Hello"_s, false},         {u"(aside)"_s, false},      {u""_s, false},
        {u" ) \" "_s, false},        {u"and so,"_s, false},      {u"Stop! '"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(endsSentence(c.text), c.ends);
    }
}

// 420 s of five-second pieces: four parts with ideal cuts at 105, 210 and
// 315 s. A sentence end 5 s off beats a plain piece on the mark; one 20 s
// off loses to it (the plain piece is more than 12 s closer).
TEST(SpeakerTranscriptBlocks, splitsALongBlockNearEvenCutsPreferringSentenceEnds) {
    QList<DiarizationManagerAlignedSegment> pieces;
    for (int i = 0; i < 84; ++i) {
        const double end = 5.0 * (i + 1);
        // Comparing doubles with == is exact here, since the ends are small multiples of five.
        const bool sentenceEnd = end == 100 || end == 190 || end == 315;
        pieces.append(blocksPiece(i, sentenceEnd ? u"and that is all."_s : u"and so on"_s, 5.0 * i, end));
    }
    const QList<DiarizationManagerSpeakerBlock> split = splitLongBlocks({blocksBlock(7, pieces)}, 120);
    ASSERT_EQ(split.size(), 4);
    const double ends[] = {100, 210, 315, 420};
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        // The incoming id 7 is dropped; the parts are numbered from 0.
        EXPECT_EQ(split[b].id, b);
        EXPECT_EQ(split[b].speakerId, u"S1"_s);
        EXPECT_EQ(split[b].endTime, ends[b]);
        EXPECT_EQ(split[b].startTime, split[b].segments.first().startTime);
    }
}

// Short blocks and a single long piece stay whole, blocks without pieces
// go, and every block is numbered afresh.
TEST(SpeakerTranscriptBlocks, keepsShortAndSinglePieceBlocksWhole) {
    // At 400 s this is far over the limit of 120, but a single piece offers no boundary to cut at.
    const auto longPiece = blocksBlock(3, {blocksPiece(0, u"One long turn"_s, 0, 400)});
    // Runs from 400 to 520, exactly 120 s, so it also pins that a block at the limit is not split.
    const auto shortBlock = blocksBlock(9, {blocksPiece(1, u"a."_s, 400, 410), blocksPiece(2, u"b."_s, 410, 520)});
    // Built by hand because blocksBlock needs at least one piece. It sits between the other two so
    // that a gap in the new ids would show.
    DiarizationManagerSpeakerBlock empty{4, u"S2"_s, 520, 530, {}};
    const QList<DiarizationManagerSpeakerBlock> split = splitLongBlocks({longPiece, empty, shortBlock}, 120);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].id, 0);
    EXPECT_EQ(split[0].segments, longPiece.segments);
    EXPECT_EQ(split[1].id, 1);
    EXPECT_EQ(split[1].segments, shortBlock.segments);
}

// Pieces join as transcript lines do; each piece keeps its own link.
TEST(SpeakerTranscriptBlocks, joinsPiecesWithSpacesOnlyWhereTheyBelong) {
    struct Case {
        QStringList texts;
        QString joined;
    };
    const Case cases[] = {
        {{u"Hello"_s, u"world."_s}, u"Hello world."_s},
        {{u"你好"_s, u"世界"_s}, u"你好世界"_s},
        {{u"Hi"_s, u"there"_s, u"你好"_s}, u"Hi there你好"_s},
        {{u"Wait"_s, u", then"_s}, u"Wait, then"_s},
        {{u"Note ("_s, u"aside)"_s}, u"Note (aside)"_s},
        {{u"Ends "_s, u"next"_s}, u"Ends next"_s},
        {{u"好，"_s, u"ok"_s}, u"好，ok"_s},
        {{u""_s, u"only"_s}, u"only"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.toStdString());
        QList<DiarizationManagerAlignedSegment> pieces;
        // The size is read before the append, so the first piece gets id 0 and runs from 0 to 1,
        // the next 1 to 2.
        for (const QString& text : c.texts)
            pieces.append(blocksPiece(pieces.size(), text, pieces.size(), pieces.size() + 1));
        EXPECT_EQ(speakerChunkText(pieces).text, c.joined);
    }

    const SpeakerChunkText text = speakerChunkText(
        {blocksPiece(40, u"One."_s, 0, 2), blocksPiece(41, u"Two."_s, 2, 4), blocksPiece(42, u"Three."_s, 4, 6)});
    ASSERT_EQ(text.pieces.size(), 3);
    EXPECT_EQ(text.pieces[1].segmentId, 41);
    // "One." fills 0 to 4 and the joining space is at 4, so "Two." starts at 5 and ends before 9.
    // The space belongs to neither piece.
    EXPECT_EQ(text.pieces[1].range, (CharacterRange{5, 9}));
    EXPECT_EQ(text.playingRange(3, true), (CharacterRange{5, 9}));
    EXPECT_EQ(text.playingRange(3, false), std::nullopt);
    // The last piece ends at 6, and an end time no longer counts as playing.
    EXPECT_EQ(text.playingRange(6, true), std::nullopt);
}

TEST(SpeakerTranscriptBlocks, readsOnlyDecimalSegmentLinks) {
    EXPECT_EQ(speakerSegmentLink(12), u"segment://12"_s);
    EXPECT_EQ(speakerSegmentLinkId(u"segment://12"), 12);
    for (const QStringView bad : {u"segment://", u"segment://1.5", u"segment://-1", u"http://12", u"segment://12 ",
                                  u"segment://x"})
        EXPECT_EQ(speakerSegmentLinkId(bad), std::nullopt) << bad.toString().toStdString();
}
