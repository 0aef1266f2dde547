#pragma once

#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"
#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The speaker view's blocks and the text of one row. Pure; any thread.

// Whether the text ends a sentence: past trailing whitespace, closing
// brackets and quotation marks, its last character is a sentence mark (a
// full stop only where the sentence rules confirm it).
bool endsSentence(QStringView text);

// Blocks longer than the limit (with two pieces or more) cut into
// ceil(duration / limit) parts near even cut times, preferring a piece that
// ends a sentence; a block without pieces is dropped. The result is
// numbered from 0, each block's times those of its first and last piece.
QList<DiarizationManagerSpeakerBlock> splitLongBlocks(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                                      double limit);

inline constexpr double kSpeakerBlockSplitLimit = 120;

// The pieces of one row joined into one text, in user-perceived characters.
struct SpeakerChunkText {
    struct Piece {
        qint64 segmentId = 0;
        CharacterRange range;
        double startTime = 0;
        double endTime = 0;
        bool operator==(const Piece&) const = default;
    };
    QString text;
    QList<Piece> pieces;

    // From the first to the last piece that plays at that time (start <= t
    // < end); none while nothing plays.
    std::optional<CharacterRange> playingRange(double currentTime, bool isPlaying) const;
    bool operator==(const SpeakerChunkText&) const = default;
};

// One space between two pieces, as transcript lines are joined: none beside
// whitespace, before closing punctuation, after an opening bracket, beside
// CJK text or after full-width punctuation.
SpeakerChunkText speakerChunkText(const QList<DiarizationManagerAlignedSegment>& segments);

// "segment://" and the piece's id; the id back from such an address, none
// for anything else.
QString speakerSegmentLink(qint64 segmentId);
std::optional<qint64> speakerSegmentLinkId(QStringView address);
