#include "speakers/DiarizationManager.h"

#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/alignment/LabelOverrideKeyMatch.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerOverrideEdits.h"
#include "text/TextCharacters.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace {

constexpr QStringView kSpeakerEditTag = u"SpeakerEdit";
constexpr QStringView kSpeakerEditBusyReason = u": speaker identification or transcription in progress";

// The stored keys a rewrite asks about are the same every time within one
// rewrite, so they are grouped once and the grouping kept for the next ask.
struct SpeakerEditKeyGroupsCache {
    QStringList keys;
    LabelOverrideKeyMatch::KeyGroups groups;
    bool filled = false;
};

// The matching the alignment applies stored corrections with: a key finds
// its piece exactly or within 1 ms per time.
SpeakerCorrectionKeyMatching speakerEditKeyMatching() {
    auto cache = std::make_shared<SpeakerEditKeyGroupsCache>();
    SpeakerCorrectionKeyMatching matching;
    matching.resolve = [](const QStringList& overrideKeys, const QStringList& projectionKeys) {
        return LabelOverrideKeyMatch::resolve(overrideKeys, projectionKeys);
    };
    matching.matchingKeys = [cache](const QString& key, const QStringList& keys) {
        if (!cache->filled || cache->keys != keys) {
            cache->keys = keys;
            cache->groups = LabelOverrideKeyMatch::groupByFixed(keys);
            cache->filled = true;
        }
        return LabelOverrideKeyMatch::matchingKeys(key, cache->groups, cache->groups.keys);
    };
    return matching;
}

// The line of a refused edit: the operation's prefix, the note's id, why.
void speakerEditLogRefusal(QStringView prefix, const Message& note, QStringView reason) {
    QString line = prefix.toString();
    line += StoredJson::uuidText(note.id());
    line += reason;
    logLine(kSpeakerEditTag, line);
}

// An edit made while the note's speakers are being identified or its text
// transcribed would be overwritten by what that work stores. A speaker run
// for another note does not block.
bool speakerEditRefusedAsBusy(const Message& note, const DiarizationNoteHost& host,
                              const std::optional<QUuid>& activeMessageID, QStringView refusalPrefix) {
    if (!isSpeakerEditingBlocked(note.id(), activeMessageID, host.isMessageBeingReTranscribed(note.id())))
        return false;
    speakerEditLogRefusal(refusalPrefix, note, kSpeakerEditBusyReason);
    return true;
}

QList<DiarizationManagerAlignedSegment> speakerEditCurrentPieces(const Message& note,
                                                                 const SpeakerAlignment& alignment) {
    return currentAlignedSegments(alignment, note.timestampedText(), note.speakerTurns(), note.speakerSegments(),
                                  note.speakerLabelOverrides(), note.rawTimestampedTextIfEdited());
}

// Stores `overrides` and saves; on a failed save the kept list goes back, so
// the note is as it was before the edit.
bool speakerEditStoreOverrides(Message& note, DiarizationNoteHost& host,
                               const std::optional<QList<SpeakerLabelOverride>>& overrides,
                               const std::optional<QList<SpeakerLabelOverride>>& kept) {
    note.setSpeakerLabelOverrides(overrides);
    if (host.saveMessages())
        return true;
    note.setSpeakerLabelOverrides(kept);
    return false;
}

} // namespace

bool DiarizationManager::renameSpeaker(Message& note, DiarizationNoteHost& host, const QString& speakerId,
                                       const QString& newName) {
    if (!host.findMessage(note.id()))
        return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, u"Rename refused for message "))
        return false;

    const std::optional<QMap<QString, QString>> kept = note.speakerNames();
    QMap<QString, QString> names = kept.value_or(QMap<QString, QString>());
    const QString name = trimmedWhitespace(newName).toString();
    // An empty name gives the speaker its default label back.
    if (name.isEmpty())
        names.remove(speakerId);
    else
        names.insert(speakerId, name);
    note.setSpeakerNames(names.isEmpty() ? std::nullopt : std::optional(names));

    if (host.saveMessages())
        return true;
    note.setSpeakerNames(kept);
    return false;
}

bool DiarizationManager::applySpeakerMove(Message& note, DiarizationNoteHost& host,
                                          const SpeakerAlignment& alignment,
                                          const QList<DiarizationManagerAlignedSegment>& pieces,
                                          const QString& targetSpeakerId) {
    constexpr QStringView prefix = u"Speaker move refused for message ";
    if (!host.findMessage(note.id()) || targetSpeakerId.isEmpty())
        return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, prefix))
        return false;

    const QList<DiarizationManagerAlignedSegment> current = speakerEditCurrentPieces(note, alignment);
    // The view's pieces may come from before a transcript edit: a move by
    // keys that now name other pieces would correct the wrong words.
    if (!alignmentStillMatches(pieces, current)) {
        speakerEditLogRefusal(prefix, note, u": a piece shares its key with another piece");
        return false;
    }

    const std::optional<QList<SpeakerLabelOverride>> kept = note.speakerLabelOverrides();
    // The current pieces carry the note's projection keys: the corrections
    // change speakers only, never keys.
    QStringList keys;
    keys.reserve(current.size());
    for (const DiarizationManagerAlignedSegment& piece : current)
        keys.append(piece.projectionKey);
    const std::optional<QList<SpeakerLabelOverride>> moved =
        overridesAfterMove(kept, pieces, targetSpeakerId, keys, speakerEditKeyMatching());
    return speakerEditStoreOverrides(note, host, moved, kept);
}

bool DiarizationManager::mergeSpeakers(Message& note, DiarizationNoteHost& host, const SpeakerAlignment& alignment,
                                       const QString& sourceSpeakerId, const QString& targetSpeakerId) {
    if (!host.findMessage(note.id()) || sourceSpeakerId.isEmpty() || targetSpeakerId.isEmpty() ||
        sourceSpeakerId == targetSpeakerId)
        return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, u"Speaker merge refused for message "))
        return false;

    const std::optional<QList<SpeakerLabelOverride>> kept = note.speakerLabelOverrides();
    const QList<DiarizationManagerAlignedSegment> current = speakerEditCurrentPieces(note, alignment);
    const std::optional<QList<SpeakerLabelOverride>> merged =
        overridesAfterMerge(sourceSpeakerId, targetSpeakerId, kept, current, speakerEditKeyMatching());
    if (merged == kept)
        return true;
    return speakerEditStoreOverrides(note, host, merged, kept);
}
