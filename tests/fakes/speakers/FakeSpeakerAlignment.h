#pragma once

#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

// Speaker alignment scripted by the test: the pieces grouped by line that it
// answers, and the correction keys that any rewrite of the timed lines
// shadows. Records the timed text each question was asked about.
class FakeSpeakerAlignment final : public SpeakerAlignment {
public:
    std::optional<QList<QList<DiarizationManagerAlignedSegment>>> piecesByLine;
    QStringList shadowedKeys;
    // The speaker blocks of a note by its timed text, else `blocksOtherwise`.
    QHash<QString, QList<DiarizationManagerAlignedSegment>> blocksByTimedText;
    QList<DiarizationManagerAlignedSegment> blocksOtherwise;
    // The note's label corrections relabel the answered pieces, as the real
    // alignment does.
    bool appliesOverrides = false;

    mutable QStringList groupingAskedFor;
    mutable QList<std::optional<QString>> groupingReferences;
    // The timed lines each drop was asked about, and the note's timed lines
    // at that moment (so a test sees the drop came before the rewrite).
    mutable QStringList dropAskedFor;
    mutable QList<std::optional<QString>> timedLinesAtDrop;

    QList<DiarizationManagerAlignedSegment> buildSpeakerBlocks(const QString& timestampedText,
                                                               const QList<SpeakerTurn>&,
                                                               const std::optional<QList<SpeakerAttributedSegment>>&,
                                                               const std::optional<QList<SpeakerLabelOverride>>& overrides,
                                                               const std::optional<QString>&) const override {
        QList<DiarizationManagerAlignedSegment> pieces = blocksByTimedText.value(timestampedText, blocksOtherwise);
        if (!appliesOverrides || !overrides)
            return pieces;
        // A piece's own correction (by exact key) wins over a whole-speaker
        // one ("speaker:" + its original speaker); the later of two applies.
        for (DiarizationManagerAlignedSegment& piece : pieces) {
            std::optional<QString> own;
            std::optional<QString> whole;
            for (const SpeakerLabelOverride& entry : *overrides) {
                if (entry.segmentKey == piece.projectionKey)
                    own = entry.speakerId;
                else if (piece.originalSpeakerId && entry.segmentKey == QStringLiteral("speaker:") + *piece.originalSpeakerId)
                    whole = entry.speakerId;
            }
            if (own || whole)
                piece.speakerId = own ? own : whole;
        }
        return pieces;
    }

    int dropShadowedSpeakerCorrections(Message& message, const QString& currentTimestampedText) const override {
        dropAskedFor.append(currentTimestampedText);
        timedLinesAtDrop.append(message.timestampedText());
        if (!message.speakerLabelOverrides())
            return 0;
        QList<SpeakerLabelOverride> kept = *message.speakerLabelOverrides();
        const qsizetype before = kept.size();
        kept.removeIf([this](const SpeakerLabelOverride& entry) { return shadowedKeys.contains(entry.segmentKey); });
        const int dropped = int(before - kept.size());
        if (dropped > 0)
            message.setSpeakerLabelOverrides(kept.isEmpty() ? std::nullopt : std::optional(kept));
        return dropped;
    }

    std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
    alignedSegmentsByLine(const QString& timestampedText, const QList<SpeakerTurn>&,
                          const std::optional<QString>& rawTimestampedText) const override {
        groupingAskedFor.append(timestampedText);
        groupingReferences.append(rawTimestampedText);
        return piecesByLine;
    }
};
