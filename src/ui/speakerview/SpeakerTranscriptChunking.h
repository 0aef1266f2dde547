#pragma once

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class Message;

// How a note read by speaker is cut into rows: every block into chunks of at
// most eight pieces, one row per chunk, the chunk that holds a playback time,
// and the colour of a speaker. Pure; GUI thread, as the view that uses it.
namespace SpeakerTranscriptChunking {

inline constexpr int kSegmentsPerChunk = 8;

struct Chunk {
    qint64 blockID = 0;
    int index = 0;
    // Indices into the block's pieces, [segmentBegin, segmentEnd).
    qsizetype segmentBegin = 0;
    qsizetype segmentEnd = 0;
    // The first piece's start and the last piece's end, never the block's.
    double startTime = 0;
    double endTime = 0;

    bool operator==(const Chunk&) const = default;
};

// The pieces cut into runs of `size` (taken as 1 below 1); the last run
// holds the rest. No pieces, no chunks.
QList<Chunk> chunks(qint64 blockID, const QList<DiarizationManagerAlignedSegment>& segments, int size);

// "b", the block id, "-", the chunk index: the row's identity, the follow
// target and the key of the row's translation.
QString chunkID(qint64 blockID, int index);

// The block that holds the time (start <= t < end, else the last that
// started before it), and in it the chunk likewise, else its first chunk;
// none before the first block or for a block without pieces.
std::optional<Chunk> chunkContaining(double time, const QList<DiarizationManagerSpeakerBlock>& blocks, int size);

} // namespace SpeakerTranscriptChunking

// One row of the speaker view: a chunk of a block.
struct SpeakerChunkRow {
    DiarizationManagerSpeakerBlock block;
    SpeakerTranscriptChunking::Chunk chunk;
    bool isFirstBlock = false;
    // The block holds the piece whose editor is open: it is one row, its
    // first chunk, and the editor covers the whole block.
    bool isEditingBlock = false;

    QString id() const { return SpeakerTranscriptChunking::chunkID(chunk.blockID, chunk.index); }
    // 0 above the transcript's first row, 24 above a block's first row, 14
    // between the rows of one block.
    int topPadding() const;
    // Where the row plays from: its chunk's start, the block's in edit.
    double startTime() const { return isEditingBlock ? block.startTime : chunk.startTime; }
    bool operator==(const SpeakerChunkRow&) const = default;
};

// Whether one of the pieces is the one being edited.
bool isEditingBlock(const QList<DiarizationManagerAlignedSegment>& segments, std::optional<qint64> editingSegmentID);

// The rows of the blocks in order; a block without pieces has none.
QList<SpeakerChunkRow> speakerChunkRows(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                        std::optional<qint64> editingSegmentID);

// The row playback is in, none while not playing; a block in edit has only
// its first row.
std::optional<QString> playingChunkID(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                      std::optional<qint64> editingSegmentID, double currentTime, bool isPlaying);

// What the blocks are built from: a change of any of it rebuilds them. The
// speakers' names are not in it, so a rename only relabels.
struct SpeakerRebuildIdentity {
    std::optional<QList<SpeakerTurn>> turns;
    std::optional<QList<SpeakerAttributedSegment>> segments;
    std::optional<QList<SpeakerLabelOverride>> overrides;
    std::optional<QString> timestampedText;
    QString text;

    static SpeakerRebuildIdentity of(const Message& note);
    bool operator==(const SpeakerRebuildIdentity&) const = default;
};

// How a speaker is coloured: the secondary text colour (no id, the
// uncertain remote speech, an id without a number), the accent for the
// local user, else an entry of the speaker palette.
struct SpeakerColor {
    enum class Kind { secondaryText, localUser, palette };
    Kind kind = Kind::secondaryText;
    int paletteIndex = -1;

    // The form the views read: the palette index, -1 for the secondary text
    // colour, -2 for the accent.
    int viewIndex() const;
    bool operator==(const SpeakerColor&) const = default;
};

SpeakerColor speakerColor(const std::optional<QString>& speakerId, const QHash<QString, int>& ordinals, bool showsMe);
