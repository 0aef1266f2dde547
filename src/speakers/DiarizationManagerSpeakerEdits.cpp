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
#include <QCoro/QCoroTask>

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

// Stores `overrides` and awaits the save; a failed save puts the kept list
// back while the note still holds the one this edit wrote (a later edit
// made meanwhile is newer and stays).
QCoro::Task<bool> speakerEditStoreOverrides(std::shared_ptr<Message> note, DiarizationNoteHost& host,
                                            std::optional<QList<SpeakerLabelOverride>> overrides,
                                            std::optional<QList<SpeakerLabelOverride>> kept) {
    note->setSpeakerLabelOverrides(overrides);
    QCoro::Task<bool> saving = host.saveMessagesAwaited();
    if (co_await std::move(saving))
        co_return true;
    if (note->speakerLabelOverrides() == overrides)
        note->setSpeakerLabelOverrides(kept);
    co_return false;
}

} // namespace

QCoro::Task<bool> DiarizationManager::renameSpeaker(std::shared_ptr<Message> held, DiarizationNoteHost& host,
                                                    QString speakerId, QString newName) {
    Message& note = *held;
    if (!host.findMessage(note.id()))
        co_return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, u"Rename refused for message "))
        co_return false;

    const std::optional<QMap<QString, QString>> kept = note.speakerNames();
    QMap<QString, QString> names = kept.value_or(QMap<QString, QString>());
    const QString name = trimmedWhitespace(newName).toString();
    // An empty name gives the speaker its default label back.
    if (name.isEmpty())
        names.remove(speakerId);
    else
        names.insert(speakerId, name);
    const std::optional<QMap<QString, QString>> renamed = names.isEmpty() ? std::nullopt : std::optional(names);
    note.setSpeakerNames(renamed);

    QCoro::Task<bool> saving = host.saveMessagesAwaited();
    if (co_await std::move(saving))
        co_return true;
    if (note.speakerNames() == renamed)
        note.setSpeakerNames(kept);
    co_return false;
}

QCoro::Task<bool> DiarizationManager::applySpeakerMove(std::shared_ptr<Message> held, DiarizationNoteHost& host,
                                                       const SpeakerAlignment& alignment,
                                                       QList<DiarizationManagerAlignedSegment> pieces,
                                                       QString targetSpeakerId) {
    Message& note = *held;
    constexpr QStringView prefix = u"Speaker move refused for message ";
    if (!host.findMessage(note.id()) || targetSpeakerId.isEmpty())
        co_return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, prefix))
        co_return false;

    const QList<DiarizationManagerAlignedSegment> current = speakerEditCurrentPieces(note, alignment);
    // The view's pieces may come from before a transcript edit: a move by
    // keys that now name other pieces would correct the wrong words.
    if (!alignmentStillMatches(pieces, current)) {
        speakerEditLogRefusal(prefix, note, u": a piece shares its key with another piece");
        co_return false;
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
    QCoro::Task<bool> storing = speakerEditStoreOverrides(std::move(held), host, moved, kept);
    co_return co_await std::move(storing);
}

QCoro::Task<bool> DiarizationManager::mergeSpeakers(std::shared_ptr<Message> held, DiarizationNoteHost& host,
                                                    const SpeakerAlignment& alignment, QString sourceSpeakerId,
                                                    QString targetSpeakerId) {
    Message& note = *held;
    if (!host.findMessage(note.id()) || sourceSpeakerId.isEmpty() || targetSpeakerId.isEmpty() ||
        sourceSpeakerId == targetSpeakerId)
        co_return false;
    if (speakerEditRefusedAsBusy(note, host, m_activeMessageID, u"Speaker merge refused for message "))
        co_return false;

    const std::optional<QList<SpeakerLabelOverride>> kept = note.speakerLabelOverrides();
    const QList<DiarizationManagerAlignedSegment> current = speakerEditCurrentPieces(note, alignment);
    const std::optional<QList<SpeakerLabelOverride>> merged =
        overridesAfterMerge(sourceSpeakerId, targetSpeakerId, kept, current, speakerEditKeyMatching());
    if (merged == kept)
        co_return true;
    QCoro::Task<bool> storing = speakerEditStoreOverrides(std::move(held), host, merged, kept);
    co_return co_await std::move(storing);
}
