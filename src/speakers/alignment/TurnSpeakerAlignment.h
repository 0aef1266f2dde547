#pragma once

#include "library/projection/SpeakerAlignment.h"

// The speaker alignment of the running program: the note's timed lines cut
// at its speaker turns (a meeting's stored speaker segments taken as they
// are), keyed, and the user's corrections applied. Holds nothing; GUI
// thread, as the notes it reads and writes are. Design notes: docs/design/speakers-alignment.md.
class TurnSpeakerAlignment final : public SpeakerAlignment {
public:
    QList<DiarizationManagerAlignedSegment>
    buildSpeakerBlocks(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                       const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                       const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                       const std::optional<QString>& referenceTimestampedText) const override;

    int dropShadowedSpeakerCorrections(Message& message, const QString& currentTimestampedText) const override;

    std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
    alignedSegmentsByLine(const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
                          const std::optional<QString>& rawTimestampedText) const override;
};
