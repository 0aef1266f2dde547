#include "ui/speakerview/SpeakerTranscriptChunking.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "ui/design/SpeakerPalette.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// `count` pieces of one second each from `start`, ids from `firstId`.
QList<DiarizationManagerAlignedSegment> chunkingPieces(int count, double start = 0, qint64 firstId = 0) {
    QList<DiarizationManagerAlignedSegment> pieces;
    for (int i = 0; i < count; ++i) {
        DiarizationManagerAlignedSegment piece;
        piece.id = firstId + i;
        piece.speakerId = u"S1"_s;
        piece.text = u"Piece %1."_s.arg(firstId + i);
        piece.startTime = start + i;
        piece.endTime = start + i + 1;
        pieces.append(piece);
    }
    return pieces;
}

DiarizationManagerSpeakerBlock chunkingBlock(qint64 id, QList<DiarizationManagerAlignedSegment> pieces) {
    DiarizationManagerSpeakerBlock block;
    block.id = id;
    block.speakerId = u"S1"_s;
    if (!pieces.isEmpty()) {
        block.startTime = pieces.first().startTime;
        block.endTime = pieces.last().endTime;
    }
    block.segments = std::move(pieces);
    return block;
}

QStringList chunkIds(const QList<SpeakerTranscriptChunking::Chunk>& chunks) {
    QStringList ids;
    for (const auto& chunk : chunks)
        ids.append(SpeakerTranscriptChunking::chunkID(chunk.blockID, chunk.index));
    return ids;
}

} // namespace

// Only the piece count cuts: boundaries at multiples of the size, the rest
// in the last chunk, times from the pieces.
TEST(SpeakerTranscriptChunking, cutsBlocksIntoRunsOfTheSize) {
    struct Case {
        int pieces;
        int size;
        QStringList ids;
        qsizetype lastBegin;
        qsizetype lastEnd;
    };
    const Case cases[] = {
        {17, 8, {u"b5-0"_s, u"b5-1"_s, u"b5-2"_s}, 16, 17},
        {8, 8, {u"b5-0"_s}, 0, 8},
        {9, 8, {u"b5-0"_s, u"b5-1"_s}, 8, 9},
        {3, 0, {u"b5-0"_s, u"b5-1"_s, u"b5-2"_s}, 2, 3},
        {2, -4, {u"b5-0"_s, u"b5-1"_s}, 1, 2},
        {0, 8, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pieces << " pieces, size " << c.size);
        const QList<DiarizationManagerAlignedSegment> pieces = chunkingPieces(c.pieces, 100);
        const auto chunks = SpeakerTranscriptChunking::chunks(5, pieces, c.size);
        EXPECT_EQ(chunkIds(chunks), c.ids);
        if (chunks.isEmpty())
            continue;
        EXPECT_EQ(chunks.last().segmentBegin, c.lastBegin);
        EXPECT_EQ(chunks.last().segmentEnd, c.lastEnd);
        EXPECT_EQ(chunks.last().startTime, pieces[c.lastBegin].startTime);
        EXPECT_EQ(chunks.last().endTime, pieces[c.lastEnd - 1].endTime);
    }
}

// Block times come from the block, chunk times from its pieces: a gap lands
// in the last chunk that started before it.
TEST(SpeakerTranscriptChunking, findsTheChunkHoldingATime) {
    // Block 0: pieces 10..27 (18 pieces, three chunks), its own times
    // 9..30; block 1 without pieces at 40..50; block 2: pieces 60..62.
    DiarizationManagerSpeakerBlock first = chunkingBlock(0, chunkingPieces(18, 10));
    first.startTime = 9;
    first.endTime = 30;
    DiarizationManagerSpeakerBlock empty = chunkingBlock(1, {});
    empty.startTime = 40;
    empty.endTime = 50;
    const QList<DiarizationManagerSpeakerBlock> blocks{first, empty, chunkingBlock(2, chunkingPieces(3, 60, 18))};
    struct Case {
        double time;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {5, std::nullopt},        // before the first block
        {9.5, u"b0-0"_s},         // inside the block, before its first piece
        {18.5, u"b0-1"_s},        // the second chunk
        {29.5, u"b0-2"_s},        // past the pieces, still inside the block
        {35, u"b0-2"_s},          // a gap: the last chunk that started before
        {45, std::nullopt},       // a block without pieces
        {55, std::nullopt},       // the empty block is the last that started
        {61.5, u"b2-0"_s},
        {500, u"b2-0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto chunk = SpeakerTranscriptChunking::chunkContaining(c.time, blocks, 8);
        const std::optional<QString> id =
            chunk ? std::optional(SpeakerTranscriptChunking::chunkID(chunk->blockID, chunk->index)) : std::nullopt;
        EXPECT_EQ(id, c.id);
    }
}

// The block holding the open editor is one row from its start; playing in
// its third chunk follows that row.
TEST(SpeakerTranscriptChunking, collapsesTheEditingBlockIntoOneRow) {
    const QList<DiarizationManagerSpeakerBlock> blocks{chunkingBlock(0, chunkingPieces(3, 0)),
                                                       chunkingBlock(1, chunkingPieces(20, 10, 3)),
                                                       chunkingBlock(2, {})};
    const QList<SpeakerChunkRow> plain = speakerChunkRows(blocks, std::nullopt);
    QStringList ids;
    for (const SpeakerChunkRow& row : plain)
        ids.append(row.id() + u'/' + QString::number(row.topPadding()));
    EXPECT_EQ(ids, (QStringList{u"b0-0/0"_s, u"b1-0/24"_s, u"b1-1/14"_s, u"b1-2/14"_s}));
    EXPECT_EQ(playingChunkID(blocks, std::nullopt, 28.5, true), u"b1-2"_s);

    const QList<SpeakerChunkRow> editing = speakerChunkRows(blocks, 20);
    ASSERT_EQ(editing.size(), 2);
    EXPECT_TRUE(editing[1].isEditingBlock);
    EXPECT_FALSE(editing[0].isEditingBlock);
    EXPECT_EQ(editing[1].id(), u"b1-0"_s);
    EXPECT_EQ(editing[1].chunk.segmentEnd, 8);
    EXPECT_EQ(editing[1].startTime(), 10);
    EXPECT_EQ(playingChunkID(blocks, 20, 28.5, true), u"b1-0"_s);

    // A piece no block holds collapses nothing; not playing follows nothing.
    EXPECT_EQ(speakerChunkRows(blocks, 999), plain);
    EXPECT_EQ(playingChunkID(blocks, std::nullopt, 28.5, false), std::nullopt);
}

TEST(SpeakerTranscriptChunking, coloursSpeakersByNumber) {
    const QHash<QString, int> ordinals{{u"A"_s, 1}, {u"B"_s, 2}, {u"K"_s, 11}};
    using Kind = SpeakerColor::Kind;
    struct Case {
        std::optional<QString> id;
        bool showsMe;
        SpeakerColor expected;
    };
    const Case cases[] = {
        {std::nullopt, false, {}},
        {u"__mq_others"_s, true, {}},
        {u"unnumbered"_s, false, {}},
        {u"__mq_me"_s, true, {Kind::localUser, -1}},
        {u"A"_s, false, {Kind::palette, 0}},
        {u"K"_s, false, {Kind::palette, 0}},
        {u"A"_s, true, {Kind::palette, 9}},
        {u"K"_s, true, {Kind::palette, 9}},
        {u"B"_s, true, {Kind::palette, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or(u"none"_s).toStdString());
        EXPECT_EQ(speakerColor(c.id, ordinals, c.showsMe), c.expected);
    }
    EXPECT_EQ(speakerColor(u"__mq_me"_s, ordinals, true).viewIndex(), -2);
    EXPECT_EQ(speakerColor(std::nullopt, ordinals, true).viewIndex(), -1);
}

// A missing list differs from an empty one; the names are not part of it.
TEST(SpeakerTranscriptChunking, rebuildIdentityTellsMissingFromEmpty) {
    Message note(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, MessageSourceType::recorded,
                 std::nullopt);
    const SpeakerRebuildIdentity before = SpeakerRebuildIdentity::of(note);
    note.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    EXPECT_EQ(SpeakerRebuildIdentity::of(note), before);
    note.setSpeakerSegments(QList<SpeakerAttributedSegment>{});
    EXPECT_NE(SpeakerRebuildIdentity::of(note), before);
}
