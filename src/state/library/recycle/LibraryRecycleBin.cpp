/*
 * Moves notes into and out of the Recycle Bin as changes that count only once the index is saved.
 * A move marks the notes in memory, saves, and then either stops the work running on them or takes
 * the marks back; the blocking and the awaited variant share both halves and differ only in how
 * they save. A restore clears the marks, repairs texts that would show work no longer running,
 * saves, and puts the remembered state back on failure. Because the awaited saves let other
 * changes in, each path checks that a note is still as it left it before undoing or cancelling
 * anything.
 */
#include "state/library/recycle/LibraryRecycleBin.h"

#include "core/StoredJson.h"
#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "state/library/LibraryNeighbours.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A note without a deletion time sorts after every note with one.
constexpr double kDistantPast = std::numeric_limits<double>::lowest();

// What a restore may change, so that a failed save puts all of it back. The
// status, its detail and whether it is authoritative are part of it: the
// imported branch and the video import mark change them.
struct RestoreMemory {
    std::optional<double> deletedAt;
    std::optional<VideoImportRecoveryState> videoImportRecoveryState;
    std::optional<QString> videoImportErrorMessage;
    QString text;
    QString rawText;
    std::optional<QString> translatedText;
    std::optional<QString> timestampedText;
    std::optional<QString> rawTimestampedText;
    std::optional<QString> editedText;
    // Re-projecting the timed lines drops the corrections they would shadow.
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
    bool hasSubtitleEditorEdits = false;
    MessageTranscriptionStatus transcriptionStatus = MessageTranscriptionStatus::normal;
    std::optional<QString> transcriptionFailureDetail;
    bool transcriptionStatusIsAuthoritative = false;

    // Restoring compares two snapshots to see whether the note was changed during the save. A
    // field missing from this struct would be neither compared nor put back.
    bool operator==(const RestoreMemory&) const = default;

    static RestoreMemory of(const Message& note) {
        return RestoreMemory{
            .deletedAt = note.deletedAt(),
            .videoImportRecoveryState = note.videoImportRecoveryState(),
            .videoImportErrorMessage = note.videoImportErrorMessage(),
            .text = note.text(),
            .rawText = note.rawText(),
            .translatedText = note.translatedText(),
            .timestampedText = note.timestampedText(),
            .rawTimestampedText = note.rawTimestampedText(),
            .editedText = note.editedText(),
            .speakerLabelOverrides = note.speakerLabelOverrides(),
            .hasSubtitleEditorEdits = note.hasSubtitleEditorEdits(),
            .transcriptionStatus = note.transcriptionStatus(),
            .transcriptionFailureDetail = note.transcriptionFailureDetail(),
            .transcriptionStatusIsAuthoritative = note.transcriptionStatusIsAuthoritative(),
        };
    }

    // Leaves the deletion time and the deleted flag alone; the caller sets both.
    void putBack(Message& note) const {
        note.setVideoImportRecoveryState(videoImportRecoveryState);
        note.setVideoImportErrorMessage(videoImportErrorMessage);
        note.setText(text);
        note.setRawText(rawText);
        note.setTranslatedText(translatedText);
        note.setTimestampedText(timestampedText);
        note.setRawTimestampedText(rawTimestampedText);
        note.setEditedText(editedText);
        if (note.speakerLabelOverrides() != speakerLabelOverrides)
            note.setSpeakerLabelOverrides(speakerLabelOverrides);
        note.setHasSubtitleEditorEdits(hasSubtitleEditorEdits);
        note.setTranscriptionFailureDetail(transcriptionFailureDetail);
        // The status setter marks the status authoritative; the flag comes last.
        note.setTranscriptionStatus(transcriptionStatus);
        note.setTranscriptionStatusIsAuthoritative(transcriptionStatusIsAuthoritative);
    }
};

// These texts belong to the transcript being replaced, and would otherwise stay beside a new main
// text they no longer match.
void clearDerivedTexts(Message& note) {
    note.setTranslatedText(std::nullopt);
    note.setTimestampedText(std::nullopt);
    note.setRawTimestampedText(std::nullopt);
    note.setEditedText(std::nullopt);
    note.setHasSubtitleEditorEdits(false);
}

// A note deleted while it still showed a placeholder would come back showing
// work that no longer runs; at most one repair applies.
void repairRestoredNote(Message& note, VirevidState& state, NoteWorkControl& work) {
    // Both facts are read before any repair, since the repairs below change the text and possibly
    // the import state.
    const bool placeholder = VirevidState::isStatusPlaceholderText(note.text());
    const bool videoImportActive = note.videoImportRecoveryState() == VideoImportRecoveryState::active;

    // Comes first because a note with a usable transcript needs only its display rebuilt; the
    // later branches would overwrite its text with a failure message. An active video import is
    // excluded and goes to the video branch.
    if (placeholder && !videoImportActive && usableTranscriptText(note)) {
        state.library().applyDisplayProjection(note);
        logLine(u"Restore",
                u"re-projected the committed transcript of "_s + StoredJson::uuidText(note.id()) + u" (deleted mid-retry)"_s);
        return;
    }
    if (isVideoSource(note)) {
        // A video note without a recovery state is marked only when its text is a placeholder;
        // with a state other than active it is left as it is.
        if (videoImportActive || (!note.videoImportRecoveryState() && placeholder))
            work.markVideoImportIncomplete(note, false);
        return;
    }
    if (note.sourceType() != MessageSourceType::imported)
        return;
    const std::optional<AudioImportTransactionReceipt>& receipt = note.audioImportTransaction();
    // An interrupted import that still owns its media gets the incomplete text whether or not a
    // placeholder was showing, and its transcription status is not changed here.
    if (receipt && receipt->stage == AudioImportStage::recoverableInterrupted && receipt->ownedMedia) {
        const QString incomplete = kAudioImportIncompleteText.text();
        note.setText(incomplete);
        note.setRawText(incomplete);
    } else if (placeholder) {
        // With no such receipt, a placeholder has nothing behind it, so the note becomes a failed
        // one. The old failure detail is dropped so that it does not describe the new state.
        const QString noTranscript = StatusTexts::kNoTranscriptAvailable.text();
        note.setText(noTranscript);
        note.setRawText(noTranscript);
        note.setTranscriptionFailureDetail(std::nullopt);
        note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    } else {
        // Real text is kept, and leaving here also keeps the derived texts from being cleared
        // below.
        return;
    }
    clearDerivedTexts(note);
}

} // namespace

LibraryRecycleBin::LibraryRecycleBin(LibraryContext context) : m_context(context) {}

QList<std::shared_ptr<Message>> LibraryRecycleBin::recycleBinMessages() const {
    QList<std::shared_ptr<Message>> bin;
    for (const std::shared_ptr<Message>& note : m_context.state.messages()) {
        if (note->isDeleted())
            bin.append(note);
    }
    // Latest deletion first: times 200, none and 500 come out as 500, 200, none. Notes with equal
    // times, such as those of one move, keep their order in the list.
    std::stable_sort(bin.begin(), bin.end(), [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
        return a->deletedAt().value_or(kDistantPast) > b->deletedAt().value_or(kDistantPast);
    });
    return bin;
}

// The notes one move marked deleted, with what each held before it.
struct LibraryRecycleBin::RecycleMove {
    double deletedAt = 0;
    QList<std::shared_ptr<Message>> kept;
    // Holds an entry only for a note whose import was in flight; a note without one gets no
    // receipt written back.
    QHash<QUuid, AudioImportTransactionReceipt> rememberedReceipts;
    QHash<QUuid, std::optional<double>> rememberedDeletedAt;

    // Still as this move left it: a note restored, or deleted again, while
    // its save was awaited belongs to that later change.
    bool stillMarks(const Message& note) const { return note.isDeleted() && note.deletedAt() == deletedAt; }
};

// Marks the notes in memory and returns what is needed to undo it, or nothing, with no note
// changed, when none qualifies. The caller must save and pass the outcome to settleRecycleMove;
// until then no running work has been stopped.
std::optional<LibraryRecycleBin::RecycleMove>
LibraryRecycleBin::markMovedToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    VirevidState& state = m_context.state;
    // Only notes of the list reach the index; each note once, so that its
    // remembered state is the one from before this call. The few notes
    // asked for are looked for in the list, not every listed note hashed:
    // a set of a few hundred thousand notes held the window for tens of
    // milliseconds.
    QSet<const Message*> asked;
    asked.reserve(notes.size());
    for (const std::shared_ptr<Message>& note : notes) {
        if (note)
            asked.insert(note.get());
    }
    QSet<const Message*> listed;
    listed.reserve(asked.size());
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (asked.contains(note.get()))
            listed.insert(note.get());
    }
    RecycleMove move;
    QSet<QUuid> ids;
    for (const std::shared_ptr<Message>& note : notes) {
        // Asked for A, A, null and an already deleted B, the move keeps A once. Skipping B
        // preserves its original deletion time.
        if (!note || note->isDeleted() || ids.contains(note->id()) || !listed.contains(note.get()))
            continue;
        move.kept.append(note);
        ids.insert(note->id());
    }
    if (move.kept.isEmpty())
        return std::nullopt;

    // One time for the whole move, which also serves as its mark: stillMarks compares each note
    // against it. A note moved at 100, restored, and deleted again at 160 no longer matches.
    move.deletedAt = m_context.clock.nowSeconds();
    for (const std::shared_ptr<Message>& note : std::as_const(move.kept)) {
        const std::optional<AudioImportTransactionReceipt>& receipt = note->audioImportTransaction();
        // The receipt is cancelled on a copy and the original remembered first, so that a failed
        // save can return the import to the stage it was in.
        if (receipt && audioImportStageIsInFlight(receipt->stage)) {
            move.rememberedReceipts.insert(note->id(), *receipt);
            AudioImportTransactionReceipt cancelled = *receipt;
            cancelled.markUserCancelled(move.deletedAt);
            note->setAudioImportTransaction(cancelled);
        }
        move.rememberedDeletedAt.insert(note->id(), note->deletedAt());
        note->setIsDeleted(true);
        note->setDeletedAt(move.deletedAt);
    }
    // Refreshed before the save, so the caches already reflect the deletion while an awaited save
    // runs.
    state.refreshMessageIndexCaches();
    return move;
}

// Second half of a move, run once the result of the save is known. Returns whether the move
// stands; both outcomes pass over notes that a later change has taken over.
bool LibraryRecycleBin::settleRecycleMove(const RecycleMove& move, bool saved) {
    VirevidState& state = m_context.state;
    if (!saved) {
        for (const std::shared_ptr<Message>& note : std::as_const(move.kept)) {
            if (!move.stillMarks(*note))
                continue;
            note->setIsDeleted(false);
            note->setDeletedAt(move.rememberedDeletedAt.value(note->id()));
            const auto receipt = move.rememberedReceipts.constFind(note->id());
            if (receipt != move.rememberedReceipts.cend())
                note->setAudioImportTransaction(*receipt);
        }
        state.refreshMessageIndexCaches();
        logLine(u"Refusing recycle-bin mutation because messages.json could not be saved"_s);
        return false;
    }

    // Only a committed move stops the work on the notes; the cancelled work
    // ends on its own threads and finds its note deleted.
    QSet<QUuid> ids;
    // Collected once, so every cancellation below works from the same set. A note restored during
    // the save is not in it and keeps its playback, import, translation and transcription.
    for (const std::shared_ptr<Message>& note : std::as_const(move.kept)) {
        if (move.stillMarks(*note))
            ids.insert(note->id());
    }
    NoteWorkControl& work = m_context.work;
    if (const std::optional<QUuid> playing = state.currentlyPlayingMessageID(); playing && ids.contains(*playing))
        work.stopPlayback();
    // Imports are cancelled note by note, as several may be running; playback, translation and
    // transcription each have one current note in the state, which is checked against the set.
    for (const std::shared_ptr<Message>& note : std::as_const(move.kept)) {
        if (!ids.contains(note->id()))
            continue;
        work.cancelVideoImportWork(note->id());
        state.mediaImport().cancelAudioImport(note->id());
    }
    if (const std::optional<QUuid> translating = state.pendingTranslationMessageId();
        translating && ids.contains(*translating))
        work.endTranslationAttempt(std::nullopt);
    if (const std::shared_ptr<Message>& transcribing = state.currentTranscribingMessage();
        transcribing && ids.contains(transcribing->id())) {
        logLine(u"Cancelling transcription because its message owner moved to the Recycle Bin"_s);
        work.cancelCurrentTranscription();
    }
    return true;
}

bool LibraryRecycleBin::moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    const std::optional<RecycleMove> move = markMovedToRecycleBin(notes);
    // With nothing marked, the && stops before the save, so the index is not written for an empty
    // move.
    return move && settleRecycleMove(*move, m_context.state.library().saveMessages());
}

// Takes the list by value because the coroutine may outlive the caller's own. The marks are
// visible from the first step on, and the work on the notes goes on until the save has succeeded.
QCoro::Task<bool> LibraryRecycleBin::moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) {
    const std::optional<RecycleMove> move = markMovedToRecycleBin(notes);
    if (!move)
        co_return false;
    QPointer<VirevidState> state(&m_context.state);
    QCoro::Task<bool> saving = m_context.state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    // With the state gone there are no notes left to settle, so the move is reported as not done,
    // whatever the save returned.
    if (!state)
        co_return false;
    co_return settleRecycleMove(*move, saved);
}

// Returns true only when the restored note has been saved. An unknown id, a note not in the bin
// and a meeting already marked for permanent deletion are refused before anything changes.
QCoro::Task<bool> LibraryRecycleBin::restoreFromRecycleBin(QUuid id) {
    VirevidState& state = m_context.state;
    const QList<std::shared_ptr<Message>>& messages = state.messages();
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const std::shared_ptr<Message>& note) { return note->id() == id; });
    if (found == messages.cend() || !(*found)->isDeleted())
        co_return false;
    // The list may be replaced while the note is worked on; keep it alive.
    const std::shared_ptr<Message> note = *found;

    if (note->sourceType() == MessageSourceType::meeting && note->meetingSessionID() &&
        m_context.meetings.discardMarkerState(*note->meetingSessionID())) {
        logLine(u"Restore refused because permanent Meeting deletion is already committed"_s);
        co_return false;
    }

    // Taken before the marks are cleared, because the old deletion time is needed if the save
    // fails.
    const RestoreMemory memory = RestoreMemory::of(*note);
    note->setIsDeleted(false);
    note->setDeletedAt(std::nullopt);
    repairRestoredNote(*note, m_context.state, m_context.work);
    // A second snapshot, after the repair: this, not the first one, is what an undisturbed note
    // must still equal when the save returns.
    const RestoreMemory restored = RestoreMemory::of(*note);
    state.refreshMessageIndexCaches();
    QPointer<VirevidState> alive(&state);
    // Read before the save starts, and used only for a note that had no deletion time: it then
    // goes back to the bin with this one instead of none.
    const double failedAt = m_context.clock.nowSeconds();
    QCoro::Task<bool> saving = state.library().saveMessagesInBackground();
    if (co_await std::move(saving))
        co_return true;
    if (!alive)
        co_return false;

    // A note deleted again, or changed, while the save was awaited belongs
    // to that later change; only the restore as it was is taken back.
    if (!note->isDeleted() && RestoreMemory::of(*note) == restored) {
        note->setIsDeleted(true);
        note->setDeletedAt(memory.deletedAt ? memory.deletedAt : std::optional<double>(failedAt));
        memory.putBack(*note);
        alive->refreshMessageIndexCaches();
    }
    logLine(u"Restore rolled back because messages.json could not be saved"_s);
    co_return false;
}

// Either record is enough: the marker of the note's meeting session, or a pending media deletion
// stored under the note's own id. The second is consulted for meeting notes too when the first
// finds nothing.
bool LibraryRecycleBin::hasCommittedPermanentDeletion(const Message& note) const {
    if (note.sourceType() == MessageSourceType::meeting && note.meetingSessionID() &&
        m_context.meetings.discardMarkerState(*note.meetingSessionID()))
        return true;
    return m_context.storage.hasPendingMediaDeletionMarker(note.id());
}
