#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerLabelOverride.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The user's stored speaker corrections applied to the aligned pieces, and
// the corrections a rewritten timeline would leave shadowed. Pure; any
// thread.

// The pieces with the corrections applied, in the pieces' order: a piece
// correction (its key resolved within 1 ms) wins over a whole-speaker one
// ("speaker:" + id) for the piece's original speaker; the later of two
// corrections with one key applies. Ids, keys, texts and times stay.
// `basePieces` are the alignment's pieces (the meeting segments' for a
// meeting note), whose keys the corrections name.
QList<DiarizationManagerAlignedSegment>
applySpeakerLabelOverrides(QList<DiarizationManagerAlignedSegment> basePieces,
                           const std::optional<QList<SpeakerLabelOverride>>& overrides);

// Stored keys no piece was given that still match, exactly or within 1 ms,
// a piece that already has its correction.
QSet<QString> shadowedOverrideKeys(const QStringList& overrideKeys, const QStringList& projectionKeys);

struct ShadowedCorrectionsDrop {
    // Distinct keys dropped; several corrections with one key count once.
    qsizetype droppedKeyCount = 0;
    // The corrections to store when any were dropped, in their order;
    // absent when none is left.
    std::optional<QList<SpeakerLabelOverride>> remainingOverrides;
};

// Before a note's timed text is replaced: the shadowed corrections removed,
// with the log line naming the note. `projectionKeys` are the note's keys
// over the text about to be replaced. Storing the result (only when
// something was dropped) and saving the note are the caller's business.
ShadowedCorrectionsDrop dropShadowedSpeakerCorrections(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                                                       const QStringList& projectionKeys, const QUuid& messageId);
