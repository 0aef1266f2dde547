/*
 * Joins alignment, stored corrections and line grouping into the operations used on a note. Blocks
 * for display are aligned first and corrected afterwards, because corrections find their pieces by
 * the keys alignment makes. Dropping shadowed corrections computes the keys the current text gives
 * and is the one operation here that changes the message. Grouping by line works on uncorrected
 * pieces.
 */
#include "speakers/alignment/TurnSpeakerAlignment.h"

#include "library/record/Message.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerLabelOverrides.h"
#include "speakers/alignment/SpeakerOverrideRewriting.h"
#include "speakers/alignment/SpeakerTurnAlignment.h"
#include "speakers/alignment/TimestampedLineParsing.h"

QList<DiarizationManagerAlignedSegment>
TurnSpeakerAlignment::buildSpeakerBlocks(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                                         const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                                         const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                                         const std::optional<QString>& referenceTimestampedText) const {
    // A meeting's stored segments are its pieces even when the list is
    // empty: its timed lines are not aligned again.
    QList<DiarizationManagerAlignedSegment> base =
        speakerSegments ? meetingAlignedSegments(*speakerSegments)
                        : alignTranscriptToTurns(timestampedText, speakerTurns,
                                                 hasLegacyAlignedOverrides(labelOverrides), referenceTimestampedText);
    return applySpeakerLabelOverrides(std::move(base), labelOverrides);
}

int TurnSpeakerAlignment::dropShadowedSpeakerCorrections(Message& message,
                                                         const QString& currentTimestampedText) const {
    if (!message.speakerLabelOverrides() || message.speakerLabelOverrides()->isEmpty())
        return 0;
    // The values are matched to fields by position, so their order must follow the declaration of
    // ProjectionKeySource.
    const ProjectionKeySource source{message.speakerSegments(), message.timestampedText(), message.speakerTurns(),
                                     message.speakerLabelOverrides(), message.rawTimestampedTextIfEdited()};
    // The leading colons call the free function; without them the name would resolve to this
    // method. The current text is passed separately and takes the place of the message's own timed
    // text when the keys are made.
    const ShadowedCorrectionsDrop drop = ::dropShadowedSpeakerCorrections(
        message.speakerLabelOverrides(), projectionKeys(source, currentTimestampedText), message.id());
    // The message is written only when at least one key was dropped, so a call that finds nothing
    // leaves it untouched.
    if (drop.droppedKeyCount == 0)
        return 0;
    message.setSpeakerLabelOverrides(drop.remainingOverrides);
    return static_cast<int>(drop.droppedKeyCount);
}

// The lines and the segments are both read from the same text by the same parser, so the grouping
// gets exactly the lines the segments were cut from. Passing a different text to either would
// break that match.
std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
TurnSpeakerAlignment::alignedSegmentsByLine(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                                            const std::optional<QString>& rawTimestampedText) const {
    // The current cuts, whatever keys the note's corrections were stored
    // under: the grouping places pieces in lines, it applies no correction.
    return groupAlignedSegmentsByLine(parseTimestampedLines(timestampedText),
                                      alignTranscriptToTurns(timestampedText, speakerTurns, false, rawTimestampedText));
}
