/*
 * Cuts blocks into chunks of a fixed number of pieces, makes the view's rows from them, and tells
 * which row holds a playback time. speakerChunkRows and playingChunkID must agree: both cut with
 * kSegmentsPerChunk and both reduce the block being edited to its chunk 0, so the playing id names
 * a row that was made. Apart from that, a speaker's id is mapped to a color, and the note's values
 * that identify a build of the view are gathered.
 */
#include "ui/speakerview/SpeakerTranscriptChunking.h"

#include "library/record/Message.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "ui/design/SpeakerPalette.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace SpeakerTranscriptChunking {

QList<Chunk> chunks(qint64 blockID, const QList<DiarizationManagerAlignedSegment>& segments, int size) {
    // At least 1, as a size of 0 would divide by zero below and never advance the loop.
    const qsizetype step = std::max(size, 1);
    QList<Chunk> cut;
    cut.reserve((segments.size() + step - 1) / step);
    // Chunks hold positions in `segments`, not the pieces themselves: 7 pieces at size 3 give [0,
    // 3), [3, 6) and [6, 7), and an empty list gives no chunks.
    for (qsizetype begin = 0, index = 0; begin < segments.size(); begin += step, ++index) {
        const qsizetype end = std::min(begin + step, segments.size());
        cut.append(Chunk{blockID, int(index), begin, end, segments[begin].startTime, segments[end - 1].endTime});
    }
    return cut;
}

QString chunkID(qint64 blockID, int index) {
    return u"b"_s + QString::number(blockID) + u'-' + QString::number(index);
}

namespace {

// The first with start <= t < end, else the last that started before t.
template <typename Item>
const Item* holding(const QList<Item>& items, double time) {
    // The result points into `items`, so it is valid only as long as that list. With items at 0 to
    // 4 s and 6 to 9 s, the time 5 gives the first one; a time before every start gives null.
    const auto inside = std::find_if(items.cbegin(), items.cend(), [time](const Item& item) {
        return item.startTime <= time && time < item.endTime;
    });
    if (inside != items.cend())
        return &*inside;
    const auto before = std::find_if(items.crbegin(), items.crend(),
                                     [time](const Item& item) { return item.startTime <= time; });
    return before == items.crend() ? nullptr : &*before;
}

} // namespace

std::optional<Chunk> chunkContaining(double time, const QList<DiarizationManagerSpeakerBlock>& blocks, int size) {
    const DiarizationManagerSpeakerBlock* block = holding(blocks, time);
    if (!block)
        return std::nullopt;
    const QList<Chunk> cut = chunks(block->id, block->segments, size);
    if (cut.isEmpty())
        return std::nullopt;
    const Chunk* chunk = holding(cut, time);
    // A block can start before its first piece does; a time in that lead-in is in no chunk, and
    // the first one stands in. The chunk is copied out because `cut` ends with the call.
    return chunk ? *chunk : cut.first();
}

} // namespace SpeakerTranscriptChunking

int SpeakerChunkRow::topPadding() const {
    if (chunk.index > 0)
        return 14;
    return isFirstBlock ? 0 : 24;
}

bool isEditingBlock(const QList<DiarizationManagerAlignedSegment>& segments, std::optional<qint64> editingSegmentID) {
    return editingSegmentID && std::any_of(segments.cbegin(), segments.cend(), [&](const auto& segment) {
               return segment.id == *editingSegmentID;
           });
}

QList<SpeakerChunkRow> speakerChunkRows(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                        std::optional<qint64> editingSegmentID) {
    QList<SpeakerChunkRow> rows;
    for (qsizetype position = 0; position < blocks.size(); ++position) {
        const DiarizationManagerSpeakerBlock& block = blocks[position];
        const bool editing = isEditingBlock(block.segments, editingSegmentID);
        const QList<SpeakerTranscriptChunking::Chunk> cut = SpeakerTranscriptChunking::chunks(
            block.id, block.segments, SpeakerTranscriptChunking::kSegmentsPerChunk);
        for (const SpeakerTranscriptChunking::Chunk& chunk : cut) {
            // The row carries its whole block along, so the edited block needs no row beyond chunk
            // 0. A block without pieces adds no row at all.
            rows.append(SpeakerChunkRow{block, chunk, position == 0, editing});
            if (editing)
                break;
        }
    }
    return rows;
}

std::optional<QString> playingChunkID(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                      std::optional<qint64> editingSegmentID, double currentTime, bool isPlaying) {
    if (!isPlaying)
        return std::nullopt;
    const std::optional<SpeakerTranscriptChunking::Chunk> chunk = SpeakerTranscriptChunking::chunkContaining(
        currentTime, blocks, SpeakerTranscriptChunking::kSegmentsPerChunk);
    if (!chunk)
        return std::nullopt;
    const auto block = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&](const DiarizationManagerSpeakerBlock& b) { return b.id == chunk->blockID; });
    const bool editing = block != blocks.cend() && isEditingBlock(block->segments, editingSegmentID);
    // A time in chunk 2 of the edited block is reported as chunk 0, as its later chunks have no
    // rows.
    return SpeakerTranscriptChunking::chunkID(chunk->blockID, editing ? 0 : chunk->index);
}

SpeakerRebuildIdentity SpeakerRebuildIdentity::of(const Message& note) {
    return SpeakerRebuildIdentity{note.speakerTurns(), note.speakerSegments(), note.speakerLabelOverrides(),
                                  note.timestampedText(), note.text()};
}

int SpeakerColor::viewIndex() const {
    // The two kinds that take no palette entry return fixed negative numbers, whatever
    // paletteIndex holds.
    switch (kind) {
    case Kind::secondaryText:
        return -1;
    case Kind::localUser:
        return -2;
    case Kind::palette:
        break;
    }
    return paletteIndex;
}

SpeakerColor speakerColor(const std::optional<QString>& speakerId, const QHash<QString, int>& ordinals, bool showsMe) {
    // A missing id, the uncertain remote speaker and, further down, an id without an ordinal all
    // get the default color.
    if (!speakerId || *speakerId == kUncertainRemoteSpeakerId)
        return {};
    if (*speakerId == kLocalUserSpeakerId)
        return {SpeakerColor::Kind::localUser, -1};
    const auto number = ordinals.constFind(*speakerId);
    if (number == ordinals.cend())
        return {};
    // The ordinal is lowered by one for the palette, so the speaker numbered 1 asks with 0.
    return {SpeakerColor::Kind::palette, speakerPaletteIndex(*number - 1, showsMe)};
}
