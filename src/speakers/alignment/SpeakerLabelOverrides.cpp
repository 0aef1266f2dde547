/*
 * Turns stored corrections into speakers on the pieces, and finds stored corrections that lost out
 * to another one. Both jobs rest on the same `LabelOverrideKeyMatch::resolve`, which pairs
 * projection keys with stored keys, so a correction counts as shadowed by the very matching that
 * applies it. Dropping works on the list of entries, while shadowing is decided on distinct keys.
 */
#include "speakers/alignment/SpeakerLabelOverrides.h"

#include "core/Log.h"
#include "speakers/alignment/LabelOverrideKeyMatch.h"
#include "speakers/alignment/SpeakerOverrideRewriting.h"

#include <QHash>

QList<DiarizationManagerAlignedSegment>
applySpeakerLabelOverrides(QList<DiarizationManagerAlignedSegment> basePieces,
                           const std::optional<QList<SpeakerLabelOverride>>& overrides) {
    if (!overrides || overrides->isEmpty())
        return basePieces;
    const QHash<QString, QString> wholeSpeaker = speakerMergeMap(overrides);
    QHash<QString, QString> byPieceKey;
    for (const SpeakerLabelOverride& entry : *overrides) {
        if (!isWholeSpeakerCorrectionKey(entry.segmentKey))
            byPieceKey.insert(entry.segmentKey, entry.speakerId);
    }

    // Maps a piece's projection key to the stored key it takes. It stays empty without piece
    // corrections, and each piece then falls through to the whole-speaker lookup.
    QHash<QString, QString> keyMap;
    if (!byPieceKey.isEmpty()) {
        QStringList projectionKeys;
        projectionKeys.reserve(basePieces.size());
        for (const DiarizationManagerAlignedSegment& piece : std::as_const(basePieces))
            projectionKeys.append(piece.projectionKey);
        keyMap = LabelOverrideKeyMatch::resolve(byPieceKey.keys(), projectionKeys);
    }

    for (DiarizationManagerAlignedSegment& piece : basePieces) {
        const auto storedKey = keyMap.constFind(piece.projectionKey);
        const auto pieceSpeaker =
            storedKey == keyMap.cend() ? byPieceKey.cend() : byPieceKey.constFind(*storedKey);
        if (pieceSpeaker != byPieceKey.cend()) {
            piece.speakerId = *pieceSpeaker;
            // A piece without a diarized speaker takes the correction as its original too, so a
            // corrected piece leaves with both fields set.
            if (!piece.originalSpeakerId)
                piece.originalSpeakerId = *pieceSpeaker;
            continue;
        }
        if (!piece.originalSpeakerId)
            continue;
        // One step only, looked up by the original speaker: with A to B and B to C stored, a piece
        // of A shows B, not C.
        const auto merged = wholeSpeaker.constFind(*piece.originalSpeakerId);
        if (merged != wholeSpeaker.cend())
            piece.speakerId = *merged;
    }
    return basePieces;
}

QSet<QString> shadowedOverrideKeys(const QStringList& overrideKeys, const QStringList& projectionKeys) {
    const QHash<QString, QString> resolved = LabelOverrideKeyMatch::resolve(overrideKeys, projectionKeys);
    // What remains after the loop are the stored keys that no piece took. If two stored keys match
    // one piece, `resolve` gives it one of them and the other stays here.
    QSet<QString> leftOver(overrideKeys.cbegin(), overrideKeys.cend());
    for (const QString& used : resolved)
        leftOver.remove(used);
    QSet<QString> shadowed;
    if (leftOver.isEmpty())
        return shadowed;
    const LabelOverrideKeyMatch::KeyGroups groups = LabelOverrideKeyMatch::groupByFixed(leftOver.values());
    // Only pieces that did get a correction are asked. A left-over key that matches none of them
    // is not reported, so a correction whose piece is absent from `projectionKeys` survives.
    for (auto it = resolved.cbegin(); it != resolved.cend(); ++it) {
        for (const QString& key : LabelOverrideKeyMatch::matchingKeys(it.key(), groups, leftOver))
            shadowed.insert(key);
    }
    return shadowed;
}

ShadowedCorrectionsDrop dropShadowedSpeakerCorrections(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                                                       const QStringList& projectionKeys, const QUuid& messageId) {
    ShadowedCorrectionsDrop drop;
    if (!overrides || overrides->isEmpty())
        return drop;
    QStringList storedKeys;
    storedKeys.reserve(overrides->size());
    for (const SpeakerLabelOverride& entry : *overrides)
        storedKeys.append(entry.segmentKey);
    const QSet<QString> shadowed = shadowedOverrideKeys(storedKeys, projectionKeys);
    if (shadowed.isEmpty())
        return drop;

    QList<SpeakerLabelOverride> kept;
    for (const SpeakerLabelOverride& entry : *overrides) {
        if (!shadowed.contains(entry.segmentKey))
            kept.append(entry);
    }
    drop.droppedKeyCount = shadowed.size();
    // With everything dropped, `remainingOverrides` is absent, just as in the early returns where
    // nothing was. Only a `droppedKeyCount` above zero tells the two apart.
    if (!kept.isEmpty())
        drop.remainingOverrides = std::move(kept);
    logLine(u"SpeakerEdit", QStringLiteral("Dropped %1 shadowed speaker correction(s) for message %2 before rewriting "
                                           "its timeline")
                                .arg(shadowed.size())
                                .arg(messageId.toString(QUuid::WithoutBraces).toUpper()));
    return drop;
}
