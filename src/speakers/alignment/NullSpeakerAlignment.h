#pragma once

#include "speakers/alignment/SpeakerAlignment.h"

// Until speaker turns can be aligned with the timed lines: no pieces, so no
// correction is ever shadowed and no line is split by speaker.
class NullSpeakerAlignment final : public SpeakerAlignment {
public:
    QList<DiarizationManagerAlignedSegment> buildSpeakerBlocks(const QString&, const QList<SpeakerTurn>&,
                                                               const std::optional<QList<SpeakerAttributedSegment>>&,
                                                               const std::optional<QList<SpeakerLabelOverride>>&,
                                                               const std::optional<QString>&) const override {
        return {};
    }
    int dropShadowedSpeakerCorrections(Message&, const QString&) const override { return 0; }
    std::optional<QList<QList<DiarizationManagerAlignedSegment>>>
    alignedSegmentsByLine(const QString&, const QList<SpeakerTurn>&, const std::optional<QString>&) const override {
        return std::nullopt;
    }
};
