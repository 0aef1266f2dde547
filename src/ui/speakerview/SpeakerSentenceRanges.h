#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "text/CharacterRange.h"
#include "ui/speakerview/SpeakerTranscriptBlocks.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// Where the speaker view's pieces lie in a note's texts, so that one of them
// can be edited in place. Positions are user-perceived characters, half
// open. Pure; any thread.

// Piece id -> range in the timed text: each piece is looked for (exact
// case) after the previous one's end, so a repeated sentence finds its own
// occurrence; the first piece not found ends the map.
QHash<qint64, CharacterRange> buildTimestampedTextRanges(const QList<DiarizationManagerAlignedSegment>& pieces,
                                                         const QString& timestampedText);

// Piece id -> range in the note's text (which may carry the user's edits):
// the pieces projected by their letters and digits, an inexact projection
// moved onto an exact occurrence within 8 characters when there is one. A
// piece without letters or digits that cannot be placed is skipped; any
// other unplaced piece ends the map.
QHash<qint64, CharacterRange> buildMessageTextRanges(const QList<DiarizationManagerAlignedSegment>& pieces,
                                                     const QString& text);

// The text's letters and digits, each lower-cased when its lower case is one
// character: two texts match loosely when these are equal.
QString lettersAndDigitsKey(const QString& text);

// The characters of `range` in `text`; none when the range does not fit it.
std::optional<QString> charactersInRange(const QString& text, const std::optional<CharacterRange>& range);

// A row text's links as the view draws them: {start, end, address} per
// piece.
QVariantList speakerChunkLinks(const SpeakerChunkText& text);
