#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerLabelOverride.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How moving pieces to another speaker and merging one speaker into another
// rewrite a note's speaker corrections. Pure; any thread. Lists written
// here are sorted by `segmentKey` and absent when empty.

// The matching of stored correction keys with the current pieces' keys
// (exactly, or within a tolerance per time), which the rewriting follows so
// that it sees the same corrections the alignment applies.
struct SpeakerCorrectionKeyMatching {
    // From projection keys to the stored keys they take: each projection
    // key takes at most one, each stored key goes to at most one.
    std::function<QHash<QString, QString>(const QStringList& overrideKeys, const QStringList& projectionKeys)>
        resolve;
    // The keys among `keys` that name the piece `key` names: `key` itself
    // when there, then the ones within the tolerance. One rewrite passes the
    // same `keys` every time.
    std::function<QStringList(const QString& key, const QStringList& keys)> matchingKeys;
};

// The corrections after `pieces` were moved to `targetSpeakerId`: a piece
// whose diarized speaker (through the whole-speaker merges) is the target
// loses its correction, every other piece gets one to the target; stored
// keys that named the same piece go, unless another piece took them.
// `projectionKeys` are the note's current ones.
std::optional<QList<SpeakerLabelOverride>>
overridesAfterMove(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                   const QList<DiarizationManagerAlignedSegment>& pieces, const QString& targetSpeakerId,
                   const QStringList& projectionKeys, const SpeakerCorrectionKeyMatching& matching);

// The corrections after `sourceSpeakerId` was merged into `targetSpeakerId`:
// the source and every speaker merged into it now show as the target, and
// piece corrections that the merge made the diarizer's own answer go. The
// list comes back unchanged for a merge into itself or an empty id.
std::optional<QList<SpeakerLabelOverride>>
overridesAfterMerge(const QString& sourceSpeakerId, const QString& targetSpeakerId,
                    const std::optional<QList<SpeakerLabelOverride>>& overrides,
                    const QList<DiarizationManagerAlignedSegment>& currentPieces,
                    const SpeakerCorrectionKeyMatching& matching);
