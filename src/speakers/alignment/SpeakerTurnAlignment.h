#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "speakers/alignment/DiarizationManagerSentencePiece.h"
#include "speakers/alignment/TimestampedLineParsing.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct SpeakerAttributedSegment;
struct SpeakerLabelOverride;
struct SpeakerTurn;

// The alignment of a note's speaker turns with its timed lines: lines cut
// where the speaker changes, every piece given a speaker, speaker flicker
// inside a sentence smoothed away, and every piece given a projection key
// made only of times and positions, so that a correction stored under it
// finds its piece again after the note is reopened or its text edited.
// Pure; any thread.

// A piece of one line with its projection key.
struct KeyedSentencePiece {
    DiarizationManagerSentencePiece piece;
    QString key;

    bool operator==(const KeyedSentencePiece&) const = default;
};

// The pieces of reference lines aligned so far within one alignment, by
// reference line index; lives for one call and is not shared.
using ReferencePieceCache = QHash<qsizetype, QList<KeyedSentencePiece>>;

// What projectionKeys reads of a note.
struct ProjectionKeySource {
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QString> timestampedText;
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
    // The raw timed text while the note has a text edit.
    std::optional<QString> rawTimestampedTextIfEdited;
};

// "aligned2:" + line start ms + "-" + line end ms + ":" + piece index in the
// line + ":" + source start ms + "-" + source end ms. None when a time is
// not finite or out of range.
std::optional<QString> projectionKey(double lineStart, double lineEnd, qsizetype pieceIndex, double sourceStart,
                                     double sourceEnd);
// "aligned:" + piece index in the note + ":" + piece start ms + ":" + piece
// end ms, the earlier edition's keys. None as above.
std::optional<QString> legacyProjectionKey(qsizetype pieceIndex, double pieceStart, double pieceEnd);

// The speaker of the turn that overlaps the span most, the earliest of equal
// overlaps; when none overlaps, that of the turn whose middle is nearest the
// span's middle, the earliest on ties. None without turns.
std::optional<QString> dominantSpeaker(const QList<SpeakerTurn>& turns, double startTime, double endTime);

// The split pieces of one line with the speaker of a short run inside a
// sentence (under a second at the line's speaking rate) given to the
// sentence's main speaker, and neighbours of one speaker merged; such pieces
// carry the split pieces they came from in `sourceRange`. The pieces come
// back unchanged when nothing changes or they cannot be placed in the line.
QList<DiarizationManagerSentencePiece>
smoothSpeakersWithinSentences(const QList<DiarizationManagerSentencePiece>& pieces, const QString& lineText,
                              double lineDuration);

// One line split at the turns, given speakers, smoothed and keyed; without
// turns one speakerless piece. Empty when the line's times are not finite.
QList<KeyedSentencePiece> alignedPieces(const QString& lineText, const QList<SpeakerTurn>& turns, double lineStart,
                                        double lineEnd);

// The piece of one of the two reference lines starting last at or before the
// line that contains the line (2.5 ms of tolerance), the reference lines
// being in ascending start order; their pieces are aligned once per cache.
std::optional<KeyedSentencePiece> referencePieceContaining(const QList<SpeakerTurn>& turns, double lineStart,
                                                           double lineEnd, const QList<TimedText>& referenceLines,
                                                           ReferencePieceCache& cache);

// The timed text's pieces with speakers and keys, in transcript order.
// `legacy` keeps the earlier edition's cuts and keys for a note that holds a
// correction under one. With `referenceTimestampedText` (the raw text of an
// edited note) lines whose times did not change keep their keys, and a
// changed line inside a reference piece becomes one segment with that
// piece's speaker and key, or with a key of its own when it stands alone.
QList<DiarizationManagerAlignedSegment> alignTranscriptToTurns(const QString& timestampedText,
                                                               const QList<SpeakerTurn>& turns, bool legacy,
                                                               const std::optional<QString>& referenceTimestampedText);

// A meeting's stored speaker segments as pieces, keyed "meeting:" + the
// segment's id in upper case.
QList<DiarizationManagerAlignedSegment> meetingAlignedSegments(const QList<SpeakerAttributedSegment>& segments);

// The keys of a note's pieces, in order: its meeting segments' when it has
// any list of them, else those of aligning `timestampedText` (the note's own
// when none is given) with its turns; empty without text or turns.
QStringList projectionKeys(const ProjectionKeySource& note, const std::optional<QString>& timestampedText);
