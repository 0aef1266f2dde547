/*
 * Records a speaker edit as two snapshots of the note's names and label overrides, and later puts
 * the first of them back. Recording runs the edit between the snapshots and hashes the note's
 * speaker data and text; a restore goes ahead when the note still equals the second snapshot and
 * still gives that hash, and otherwise reports itself stale without writing. Both are coroutines,
 * so other code can change the note while they await a save.
 */
#include "ui/speakerview/SpeakerEditUndo.h"

#include "library/record/Message.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "ui/speakerview/SpeakerUndoTexts.h"

#include <QHashFunctions>
#include <QCoro/QCoroTask>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// FNV-1a over the fed bytes, started from the process's hash seed: the
// values only have to compare within one run.
class SpeakerSourceHasher {
public:
    SpeakerSourceHasher() : m_state(kOffset ^ static_cast<quint64>(QHashSeed::globalSeed())) {}

    void bytes(const void* data, std::size_t size) {
        const auto* at = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_state ^= at[i];
            m_state *= kPrime;
        }
    }
    void byte(quint8 value) { bytes(&value, 1); }
    void integer(qint64 value) { bytes(&value, sizeof value); }
    // Negative zero equals zero but has another sign bit, so it is folded to plain zero before its
    // bytes are hashed; otherwise two equal times could give different fingerprints.
    void time(double value) {
        const double folded = value == 0.0 ? 0.0 : value;
        bytes(&folded, sizeof folded);
    }
    // Length first, so that neighbouring strings cannot trade characters.
    void string(const QString& value) {
        // "ab" then "c" feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2, bc; without the
        // lengths both would feed abc.
        integer(value.size());
        bytes(value.constData(), std::size_t(value.size()) * sizeof(QChar));
    }
    void uuid(const QUuid& value) { bytes(value.toRfc4122().constData(), 16); }

    template <typename T, typename Each>
    void optionalList(const std::optional<QList<T>>& list, Each each) {
        // An absent list feeds 0, an empty one feeds 1 and then the size 0, so the two stay apart
        // in the hash.
        if (!list) {
            byte(0);
            return;
        }
        byte(1);
        integer(list->size());
        for (const T& element : *list)
            each(*this, element);
    }

    qint64 finish() const { return static_cast<qint64>(m_state); }

private:
    static constexpr quint64 kOffset = 0xcbf29ce484222325ull;
    static constexpr quint64 kPrime = 0x100000001b3ull;
    quint64 m_state;
};

} // namespace

SpeakerEditSnapshot SpeakerEditSnapshot::of(const Message& note) {
    return {note.speakerNames(), note.speakerLabelOverrides()};
}

void SpeakerEditSnapshot::apply(Message& note) const {
    if (note.speakerNames() != names)
        note.setSpeakerNames(names);
    if (note.speakerLabelOverrides() != overrides)
        note.setSpeakerLabelOverrides(overrides);
}

QString SpeakerEditUndo::Kind::logText() const {
    switch (kind) {
    case Case::renamed:
        return u"renamed(to: \""_s + label + u"\")"_s;
    case Case::merged:
        return u"merged(into: \""_s + label + u"\")"_s;
    case Case::moved:
        return u"moved(to: \""_s + label + u"\")"_s;
    }
    return QString();
}

// The order of the feeds is part of the value. Names and overrides are left out because a restore
// compares those through the snapshot.
qint64 SpeakerEditUndo::fingerprint(const Message& note) {
    SpeakerSourceHasher hasher;
    hasher.optionalList(note.speakerTurns(), [](SpeakerSourceHasher& h, const SpeakerTurn& turn) {
        h.uuid(turn.id);
        h.string(turn.speakerId);
        h.time(turn.startTime);
        h.time(turn.endTime);
    });
    hasher.optionalList(note.speakerSegments(), [](SpeakerSourceHasher& h, const SpeakerAttributedSegment& segment) {
        h.uuid(segment.id);
        h.string(segment.speakerId);
        h.string(speakerSegmentOriginRawText(segment.origin));
        h.string(segment.text);
        h.time(segment.startTime);
        h.time(segment.endTime);
    });
    // The same presence byte as for the lists keeps missing timed text apart from empty timed
    // text.
    if (note.timestampedText()) {
        hasher.byte(1);
        hasher.string(*note.timestampedText());
    } else {
        hasher.byte(0);
    }
    hasher.string(note.text());
    return hasher.finish();
}

QCoro::Task<SpeakerEditUndo::Recording> SpeakerEditUndo::record(std::shared_ptr<Message> note, Kind::Case kind,
                                                                std::optional<QString> targetSpeakerId,
                                                                QHash<QString, int> numbering,
                                                                std::function<QCoro::Task<bool>()> edit) {
    // The note and the callable are by-value parameters, so the coroutine keeps both alive until
    // the save has answered, even if the caller drops them.
    const SpeakerEditSnapshot before = SpeakerEditSnapshot::of(*note);
    if (!edit)
        co_return Recording::failed();
    // The edit is in the note once the call returns, before its save
    // answers: what follows it then is another edit's.
    QCoro::Task<bool> editing = edit();
    const SpeakerEditSnapshot after = SpeakerEditSnapshot::of(*note);
    const QString label = speakerDisplayLabel(targetSpeakerId, numbering, note->speakerNames());
    // Hashed before the await, so a text change made while the save runs is not taken in and turns
    // a later restore stale.
    const qint64 source = fingerprint(*note);
    if (!co_await std::move(editing))
        co_return Recording::failed();
    // Saved, but names and overrides are as before: the edit counts as applied and carries no
    // undo.
    if (after == before)
        co_return Recording{true, std::nullopt};
    co_return Recording{true, SpeakerEditUndo{QUuid::createUuid(), note->id(), Kind{kind, label}, before, after, source}};
}

QCoro::Task<SpeakerEditUndo::RestoreOutcome> SpeakerEditUndo::restore(SpeakerEditUndo undo, std::shared_ptr<Message> note,
                                                                     DiarizationNoteHost& notes,
                                                                     const DiarizationActivity& diarization) {
    // These checks and the write below run without an await between them, so what they found still
    // holds when the old values go in.
    if (!notes.findMessage(note->id()))
        co_return RestoreOutcome::stale;
    if (isSpeakerEditingBlocked(note->id(), diarization.activeMessageID(), notes.isMessageBeingReTranscribed(note->id())))
        co_return RestoreOutcome::stale;
    if (note->id() != undo.messageID)
        co_return RestoreOutcome::stale;
    // A rename to "Ann" followed by one to "Bea" leaves the note unequal to the first edit's
    // result, so undoing the first is stale and "Bea" stays.
    if (SpeakerEditSnapshot::of(*note) != undo.after)
        co_return RestoreOutcome::stale;
    if (fingerprint(*note) != undo.sourceFingerprint)
        co_return RestoreOutcome::stale;
    // The note shows the old values while the save is still running; a failed save has to take
    // them back.
    undo.before.apply(*note);
    // Last use of the host. It is a plain reference that this coroutine does not keep alive,
    // unlike the note and the undo, which are its own parameters.
    QCoro::Task<bool> saving = notes.saveMessagesAwaited();
    if (co_await std::move(saving))
        co_return RestoreOutcome::restored;
    // An edit made while the save was awaited is newer and stays.
    if (SpeakerEditSnapshot::of(*note) == undo.before)
        undo.after.apply(*note);
    // Also the answer when a newer edit kept the note from being set back to the edit's result.
    co_return RestoreOutcome::persistFailed;
}

QString SpeakerEditUndo::toastMessage() const {
    switch (kind.kind) {
    case Kind::Case::renamed:
        return SpeakerUndoTexts::kRenamed.text().arg(kind.label);
    case Kind::Case::merged:
        return SpeakerUndoTexts::kMerged.text().arg(kind.label);
    case Kind::Case::moved:
        return SpeakerUndoTexts::kMoved.text().arg(kind.label);
    }
    return QString();
}

QString SpeakerEditUndo::announcement() const {
    return toastMessage() + u", "_s + SpeakerUndoTexts::kUndo.text();
}

QString speakerEditRestoreOutcomeText(SpeakerEditUndo::RestoreOutcome outcome) {
    switch (outcome) {
    case SpeakerEditUndo::RestoreOutcome::restored:
        return u"restored"_s;
    case SpeakerEditUndo::RestoreOutcome::stale:
        return u"stale"_s;
    case SpeakerEditUndo::RestoreOutcome::persistFailed:
        return u"persistFailed"_s;
    }
    return u"stale"_s;
}
