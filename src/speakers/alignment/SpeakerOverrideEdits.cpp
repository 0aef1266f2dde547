/*
 * Rewrites the correction list for the two edits a user can make, moving pieces and merging
 * speakers. Each loads the stored list into ordered maps, resolves stored keys against piece keys
 * through the supplied matching, changes the maps and writes them out again. The aim in both is a
 * small list: a correction that only repeats what the diarized speaker and the merges already give
 * is left out. The pieces themselves stay as they are, so a caller has to apply the new list to
 * see its effect.
 */
#include "speakers/alignment/SpeakerOverrideEdits.h"

#include "speakers/alignment/SpeakerOverrideRewriting.h"

#include <QMap>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Must equal the prefix `isWholeSpeakerCorrectionKey` tests; otherwise merges written here would
// be read back as piece corrections.
constexpr QStringView kEditWholeSpeakerPrefix = u"speaker:";

// A map ordered by key, so that writing it out gives the stored order.
using EditOrderedCorrections = QMap<QString, QString>;

std::optional<QList<SpeakerLabelOverride>> editStoredCorrections(const EditOrderedCorrections& corrections) {
    if (corrections.isEmpty())
        return std::nullopt;
    QList<SpeakerLabelOverride> list;
    list.reserve(corrections.size());
    for (auto it = corrections.cbegin(); it != corrections.cend(); ++it)
        list.append(SpeakerLabelOverride{it.key(), it.value()});
    return list;
}

QString editMergedSpeaker(const QHash<QString, QString>& merges, const QString& id) {
    return merges.value(id, id);
}

} // namespace

std::optional<QList<SpeakerLabelOverride>>
overridesAfterMove(const std::optional<QList<SpeakerLabelOverride>>& overrides,
                   const QList<DiarizationManagerAlignedSegment>& pieces, const QString& targetSpeakerId,
                   const QStringList& projectionKeys, const SpeakerCorrectionKeyMatching& matching) {
    // Whole-speaker entries go in as well and are carried over to the result. For a repeated key
    // the later entry wins, as when corrections are applied.
    EditOrderedCorrections index;
    if (overrides) {
        for (const SpeakerLabelOverride& entry : *overrides)
            index.insert(entry.segmentKey, entry.speakerId);
    }
    // Taken once, before `index` changes, so that each piece below is matched against the same
    // stored keys.
    const QStringList storedKeys = index.keys();

    // The moved pieces' keys are added so that one missing from `projectionKeys` is resolved too.
    QStringList keys = projectionKeys;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        keys.append(piece.projectionKey);
    const QHash<QString, QString> resolved = matching.resolve(storedKeys, keys);
    QSet<QString> claimed;
    for (const QString& key : resolved)
        claimed.insert(key);
    const QHash<QString, QString> merges = speakerMergeMap(overrides);

    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        const auto ownKey = resolved.constFind(piece.projectionKey);
        // Every stored key naming this piece gives way to the new one, but
        // one that another piece took is that piece's correction.
        for (const QString& key : matching.matchingKeys(piece.projectionKey, storedKeys)) {
            const bool isOwn = ownKey != resolved.cend() && *ownKey == key;
            if (isOwn || !claimed.contains(key))
                index.remove(key);
        }
        // With A merged into B, moving a piece of A to B needs no entry, since the merge already
        // shows it there; moving it to C stores C under its key. This comes after the clean-up
        // above, so the new entry is not removed by it.
        if (piece.originalSpeakerId && editMergedSpeaker(merges, *piece.originalSpeakerId) == targetSpeakerId)
            index.remove(piece.projectionKey);
        else
            index.insert(piece.projectionKey, targetSpeakerId);
    }
    return editStoredCorrections(index);
}

std::optional<QList<SpeakerLabelOverride>>
overridesAfterMerge(const QString& sourceSpeakerId, const QString& targetSpeakerId,
                    const std::optional<QList<SpeakerLabelOverride>>& overrides,
                    const QList<DiarizationManagerAlignedSegment>& currentPieces,
                    const SpeakerCorrectionKeyMatching& matching) {
    // The list is handed back as stored here, neither sorted nor rid of repeated keys.
    if (sourceSpeakerId == targetSpeakerId || sourceSpeakerId.isEmpty() || targetSpeakerId.isEmpty())
        return overrides;

    QHash<QString, QString> merges = speakerMergeMap(overrides);
    EditOrderedCorrections pieceCorrections;
    if (overrides) {
        for (const SpeakerLabelOverride& entry : *overrides) {
            if (!isWholeSpeakerCorrectionKey(entry.segmentKey))
                pieceCorrections.insert(entry.segmentKey, entry.speakerId);
        }
    }

    // Speakers already merged into the source follow it: with X to S stored, merging S into T
    // gives X to T, so no lookup needs a second step through S.
    for (auto it = merges.begin(); it != merges.end(); ++it) {
        if (it.value() == sourceSpeakerId)
            it.value() = targetSpeakerId;
    }
    // A source that already has a merge of its own keeps that one.
    if (!merges.contains(sourceSpeakerId))
        merges.insert(sourceSpeakerId, targetSpeakerId);
    // Undoing a merge in the other direction leaves a self-reference: with T to S stored, merging
    // S into T turns it into T to T, which says nothing and goes.
    for (auto it = merges.begin(); it != merges.end();) {
        if (it.key() == it.value())
            it = merges.erase(it);
        else
            ++it;
    }

    if (!pieceCorrections.isEmpty()) {
        QStringList pieceKeys;
        pieceKeys.reserve(currentPieces.size());
        for (const DiarizationManagerAlignedSegment& piece : currentPieces)
            pieceKeys.append(piece.projectionKey);
        // Comes after the merges were rewritten, because the natural speakers below must reflect
        // the new state.
        const QHash<QString, QString> resolved = matching.resolve(pieceCorrections.keys(), pieceKeys);
        // The speakers the diarizer (with the merges) gives the pieces each
        // correction claims.
        QHash<QString, QSet<QString>> naturalSpeakers;
        for (const DiarizationManagerAlignedSegment& piece : currentPieces) {
            const auto claimedBy = resolved.constFind(piece.projectionKey);
            if (claimedBy != resolved.cend())
                naturalSpeakers[*claimedBy].insert(
                    editMergedSpeaker(merges, piece.originalSpeakerId.value_or(QString())));
        }
        for (auto it = pieceCorrections.begin(); it != pieceCorrections.end();) {
            if (it.value() == sourceSpeakerId)
                it.value() = targetSpeakerId;
            const auto natural = naturalSpeakers.constFind(it.key());
            // A piece of T corrected to S becomes a correction to T once S merges into T, which is
            // its natural speaker, so it goes. It stays when its pieces have different natural
            // speakers, or when no current piece claims it.
            if (natural != naturalSpeakers.cend() && natural->size() == 1 && natural->contains(it.value()))
                it = pieceCorrections.erase(it);
            else
                ++it;
        }
    }

    // The two sets of keys cannot collide, as whole-speaker keys were kept out of
    // `pieceCorrections`.
    EditOrderedCorrections result = pieceCorrections;
    for (auto it = merges.cbegin(); it != merges.cend(); ++it)
        result.insert(kEditWholeSpeakerPrefix.toString() + it.key(), it.value());
    return editStoredCorrections(result);
}
