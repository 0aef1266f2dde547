#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/TimestampedLineParsing.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class SpeakerAlignment;

// What a speaker edit checks before it touches a note: whether the note is
// busy, and whether the pieces the user acted on are still the note's.
// Pure apart from `currentAlignedSegments`, which asks the alignment; GUI
// thread, as the note is read there.

// Blocked while the note is being transcribed or its speakers identified
// (`activeMessageId` is the identification run's note).
bool isSpeakerEditingBlocked(const QUuid& messageId, const std::optional<QUuid>& activeMessageId,
                             bool transcriptionBusy);

// The note's pieces with its corrections applied; empty unless it has both
// timed text and speaker turns (an empty turn list counts).
QList<DiarizationManagerAlignedSegment>
currentAlignedSegments(const SpeakerAlignment& alignment, const std::optional<QString>& timestampedText,
                       const std::optional<QList<SpeakerTurn>>& speakerTurns,
                       const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                       const std::optional<QList<SpeakerLabelOverride>>& speakerLabelOverrides,
                       const std::optional<QString>& rawTimestampedTextIfEdited);

// Whether a move of `actedOn` may go ahead: every key acted on is held by as
// many current pieces as distinct acted-on pieces had it, and when that is
// two or more, they share one diarized speaker. False for nothing acted on.
bool alignmentStillMatches(const QList<DiarizationManagerAlignedSegment>& actedOn,
                           const QList<DiarizationManagerAlignedSegment>& current);

// The aligned pieces, in order, shared out over the timed lines by their
// non-whitespace characters: one group per line (empty for a line without
// any). None unless the pieces fill the lines exactly.
std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
groupAlignedSegmentsByLine(const QList<TimedText>& lines, const QList<DiarizationManagerAlignedSegment>& pieces);
