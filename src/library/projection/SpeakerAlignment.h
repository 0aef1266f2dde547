#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"

#include <QList>
#include <QString>

#include <optional>

class Message;
struct SpeakerAttributedSegment;
struct SpeakerLabelOverride;
struct SpeakerTurn;

// The alignment of speaker turns with a note's timed lines and the rules of
// the user's speaker corrections, as far as the edit projection asks them.
// GUI thread.
class SpeakerAlignment {
public:
    virtual ~SpeakerAlignment() = default;

    // The note's pieces with their speakers, the overrides applied, in
    // transcript order; empty when nothing aligns. `referenceTimestampedText`
    // is the note's raw timed text while it has an edit (not for meetings).
    virtual QList<DiarizationManagerAlignedSegment>
    buildSpeakerBlocks(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                       const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                       const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                       const std::optional<QString>& referenceTimestampedText) const = 0;

    // Before the note's timed lines are replaced: removes the per-line
    // corrections the new timeline would shadow from the note's overrides
    // and tells how many went. `currentTimestampedText` is the text about
    // to be replaced.
    virtual int dropShadowedSpeakerCorrections(Message& message, const QString& currentTimestampedText) const = 0;

    // The aligned pieces grouped by the lines of the timed text, one group
    // per line (empty for a blank line); none when the pieces do not fill
    // the lines exactly.
    virtual std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
    alignedSegmentsByLine(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                          const std::optional<QString>& rawTimestampedText) const = 0;
};
