/*
 * Reads the two kinds of correction key apart and carries moves over when a note's pieces are cut
 * anew. Pieces before and after are linked by projection key: a moved piece whose key still exists
 * serves as a source, and new pieces lying mostly inside it receive its speaker. What counts as
 * moved is judged against the diarized speaker after whole-speaker merges, so a merge alone never
 * spreads as piece corrections.
 */
#include "speakers/alignment/SpeakerOverrideRewriting.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr QStringView kWholeSpeakerPrefix = u"speaker:";
constexpr QStringView kLegacyKeyPrefix = u"aligned:";

std::optional<QString> naturalSpeaker(const DiarizationManagerAlignedSegment& piece,
                                      const QHash<QString, QString>& merges) {
    if (!piece.originalSpeakerId)
        return std::nullopt;
    const auto merged = merges.constFind(*piece.originalSpeakerId);
    return merged == merges.cend() ? *piece.originalSpeakerId : *merged;
}

// Compares optionals: a piece with a speaker but no original counts as moved, one with neither
// does not.
bool isMoved(const DiarizationManagerAlignedSegment& piece, const QHash<QString, QString>& merges) {
    return piece.speakerId != naturalSpeaker(piece, merges);
}

// The moved piece a new one falls into: the largest overlap that covers at
// least half of the new piece (for a piece without length, one whose span
// holds its start); the earliest wins a tie.
const DiarizationManagerAlignedSegment*
enclosingMovedPiece(const DiarizationManagerAlignedSegment& added,
                    const QList<const DiarizationManagerAlignedSegment*>& survivors) {
    const double start = added.startTime;
    const double end = added.endTime;
    const double length = end - start;
    const DiarizationManagerAlignedSegment* best = nullptr;
    double bestOverlap = 0;
    for (const DiarizationManagerAlignedSegment* survivor : survivors) {
        // Guarantees that a returned piece has a speaker, which `inheritMovedSpeakers`
        // dereferences without a check.
        if (!survivor->speakerId)
            continue;
        const double overlap = std::min(survivor->endTime, end) - std::max(survivor->startTime, start);
        // A new piece from 10 to 14 s needs 2 s of overlap: a survivor from 8 to 12 s qualifies,
        // one from 8 to 11 s does not.
        const bool qualifies = length > 0 ? overlap > 0 && overlap >= length / 2
                                          : survivor->startTime <= start && start <= survivor->endTime;
        // The strict comparison keeps the first of equals in list order. For a piece without
        // length each overlap is 0, so the first survivor holding its start stays.
        if (qualifies && (!best || overlap > bestOverlap)) {
            best = survivor;
            bestOverlap = overlap;
        }
    }
    return best;
}

} // namespace

bool isWholeSpeakerCorrectionKey(const QString& segmentKey) {
    // A bare "speaker:" names nobody and is treated as a piece key, so the ids in the merge map
    // are never empty.
    return segmentKey.startsWith(kWholeSpeakerPrefix) && segmentKey.size() > kWholeSpeakerPrefix.size();
}

QHash<QString, QString> speakerMergeMap(const std::optional<QList<SpeakerLabelOverride>>& overrides) {
    QHash<QString, QString> merges;
    if (!overrides)
        return merges;
    for (const SpeakerLabelOverride& entry : *overrides) {
        if (!isWholeSpeakerCorrectionKey(entry.segmentKey))
            continue;
        merges.insert(entry.segmentKey.sliced(kWholeSpeakerPrefix.size()), entry.speakerId);
    }
    return merges;
}

bool hasLegacyAlignedOverrides(const std::optional<QList<SpeakerLabelOverride>>& overrides) {
    if (!overrides)
        return false;
    return std::any_of(overrides->cbegin(), overrides->cend(), [](const SpeakerLabelOverride& entry) {
        return entry.segmentKey.startsWith(kLegacyKeyPrefix);
    });
}

// An absent result means there is nothing to add, not that the corrections should be cleared. Both
// piece lists are expected with their corrections applied, since moves are recognised by
// `speakerId`.
std::optional<QList<SpeakerLabelOverride>>
inheritMovedSpeakers(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                     const QList<DiarizationManagerAlignedSegment>& before,
                     const QList<DiarizationManagerAlignedSegment>& after) {
    if (!overrides || overrides->isEmpty())
        return std::nullopt;
    const QHash<QString, QString> merges = speakerMergeMap(overrides);

    QSet<QString> keysAfter;
    for (const DiarizationManagerAlignedSegment& piece : after)
        keysAfter.insert(piece.projectionKey);
    QSet<QString> keysBefore;
    // Points into `before`, which outlives the list.
    QList<const DiarizationManagerAlignedSegment*> survivors;
    for (const DiarizationManagerAlignedSegment& piece : before) {
        keysBefore.insert(piece.projectionKey);
        // A moved piece whose key is gone passes nothing on; only one still present in `after`
        // can.
        if (isMoved(piece, merges) && keysAfter.contains(piece.projectionKey))
            survivors.append(&piece);
    }
    if (survivors.isEmpty())
        return std::nullopt;

    QList<SpeakerLabelOverride> additions;
    for (const DiarizationManagerAlignedSegment& piece : after) {
        // Pieces whose key existed before keep what they had, and a new piece already showing a
        // moved speaker has its correction.
        if (keysBefore.contains(piece.projectionKey) || isMoved(piece, merges))
            continue;
        const DiarizationManagerAlignedSegment* owner = enclosingMovedPiece(piece, survivors);
        if (owner && owner->speakerId != piece.speakerId)
            additions.append(SpeakerLabelOverride{piece.projectionKey, *owner->speakerId});
    }
    if (additions.isEmpty())
        return std::nullopt;

    QList<SpeakerLabelOverride> result = *overrides;
    result.append(additions);
    // Stability matters for repeated keys: the later entry wins when corrections are applied, so
    // their relative order must hold.
    std::stable_sort(result.begin(), result.end(), [](const SpeakerLabelOverride& a, const SpeakerLabelOverride& b) {
        return a.segmentKey < b.segmentKey;
    });
    return result;
}
