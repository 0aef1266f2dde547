#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerLabelOverride.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// How the user's speaker corrections are rewritten when the transcript or
// the speakers change. Pure; any thread. Lists written here are sorted by
// `segmentKey` and absent when empty.

// Whether a correction's key renames a whole speaker: "speaker:" and at
// least one character.
bool isWholeSpeakerCorrectionKey(const QString& segmentKey);

// Whole-speaker corrections ("speaker:" + a non-empty id) as a map from the
// diarized id to the id shown; a later correction of one id wins.
QHash<QString, QString> speakerMergeMap(const std::optional<QList<SpeakerLabelOverride>>& overrides);

// Whether any correction was keyed by the earlier edition's alignment
// ("aligned:", not "aligned2:").
bool hasLegacyAlignedOverrides(const std::optional<QList<SpeakerLabelOverride>>& overrides);

// After a text edit: every piece that exists only after it, and lies at
// least half inside a piece the user had moved to another speaker that
// survived the edit, follows that speaker. Absent when nothing is added.
std::optional<QList<SpeakerLabelOverride>>
inheritMovedSpeakers(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                     const QList<DiarizationManagerAlignedSegment>& before,
                     const QList<DiarizationManagerAlignedSegment>& after);
