/*
 * Repairs notes that still look busy although the work on them has ended with an earlier process.
 * Each public pass goes over a copy of the note list, changes the notes in place, and refreshes
 * the index caches and saves once if something changed. Audio imports may take a second step: a
 * staged copy that was never recorded is hashed on the thread pool, and
 * applyStagedAudioVerification later settles that note with a save of its own. Since the state can
 * change during the hashing, this step carries ids instead of notes and checks everything again
 * before it writes.
 */
#include "state/library/imports/InterruptedImportRecovery.h"

#include "core/StoredJson.h"
#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageCommit.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "state/library/imports/ImportRecoveryTexts.h"
#include "core/ThreadPoolTask.h"
#include "library/record/MessageStatus.h"
#include "text/StatusPlaceholderTexts.h"
#include "library/status/StatusTexts.h"
#include "library/status/TranscriptionStatusRules.h"
#include "library/storage/TranscriptStorage.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/library/LibraryState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <exception>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRecoveryTag = u"Recovery"_s;

bool isTranscribingPlaceholder(const QString& text) {
    // The whole text must equal one of the placeholders; a transcript that merely contains such
    // words does not match.
    return transcribingPlaceholderTexts().contains(text);
}

bool isLoadingModelPlaceholder(const QString& text) {
    return loadingModelPlaceholderTexts().contains(text);
}

// Asks the state's present list, not the copy a pass iterates over. A note in the Recycle Bin does
// not count as live.
bool hasLiveMessage(const VirevidState& state, const QUuid& id) {
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (note->id() == id && !note->isDeleted())
            return true;
    }
    return false;
}

// The receipt moves on whatever its generation: the run that owned it is gone.
void moveReceipt(AudioImportTransactionReceipt& receipt, AudioImportStage stage, AudioImportFailureReason reason,
                 double now) {
    receipt.advance(receipt.generation, stage, reason, std::nullopt, std::nullopt, now);
}

// Text and raw text both take the status line, so no working placeholder stays behind in either.
// Saving is left to the caller.
void storeImportOutcome(Message& note, const AudioImportTransactionReceipt& receipt, const QString& text) {
    note.setAudioImportTransaction(receipt);
    note.setText(text);
    note.setRawText(text);
}

// What a verification must remember while the file is hashed. It holds no note, since the note may
// be changed, retried or deleted meanwhile; the ids and the generation let the result be matched
// again.
struct StagedVerification {
    QUuid messageID;
    QUuid transactionID;
    quint64 generation = 0;
    QString stagedFile;
};

// Nobody awaits this task, so nothing may escape it.
QCoro::Task<> verifyStagedAudio(QPointer<VirevidState> state, std::weak_ptr<InterruptedImportRecovery*> recovery,
                                StagedVerification verification, double now, FileOps* ops, QString homePath) {
    // The parameters are copies because the caller returns while the hash still runs. Only `ops`
    // is a bare pointer, and what it points to must outlive the job.
    try {
        auto job = [path = verification.stagedFile, now, ops, homePath]() -> std::optional<OwnedAudioImportReceipt> {
            try {
                return makeStagedAudioReceipt(path, now, *ops, homePath);
            } catch (const std::exception&) {
                // A failed fingerprint becomes an empty result instead of ending the task, so the
                // note is still marked as failed and does not stay in flight.
                return std::nullopt;
            }
        };
        const std::optional<OwnedAudioImportReceipt> receipt = co_await runOnThreadPool(std::move(job));
        // Must come after the suspension: the recovery owns the only lasting strong reference, so
        // the lock fails once it is destroyed. Holding the lock keeps just the stored pointer
        // alive, not the recovery itself.
        const std::shared_ptr<InterruptedImportRecovery*> self = recovery.lock();
        if (!state || !self)
            co_return;
        (*self)->applyStagedAudioVerification(verification.messageID, verification.transactionID,
                                              verification.generation, verification.stagedFile, receipt);
    } catch (const std::exception& error) {
        logLine(kRecoveryTag, u"staged audio verification failed: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace

// `m_self` wraps the address of this object; tasks get it as a weak pointer and can so find out
// that the recovery is gone.
InterruptedImportRecovery::InterruptedImportRecovery(LibraryContext context)
    : m_context(context), m_leftovers(context), m_self(std::make_shared<InterruptedImportRecovery*>(this)) {}

InterruptedImportRecovery::InterruptedImportRecovery(LibraryContext context, const AudioFileProbe& probe)
    : m_context(context), m_leftovers(context, probe), m_self(std::make_shared<InterruptedImportRecovery*>(this)) {}

InterruptedImportRecovery::~InterruptedImportRecovery() = default;

void InterruptedImportRecovery::recoverInterruptedVideoImports() {
    VirevidState& state = m_context.state;
    const QList<std::shared_ptr<Message>> notes = state.messages();
    bool changed = false;
    int repaired = 0;
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->sourceType() != MessageSourceType::imported || !isVideoSource(*note))
            continue;
        // Also for notes in the Recycle Bin, so that a restore brings the audio back.
        if (m_leftovers.adoptPreservedVideoExtraction(*note))
            changed = true;
        if (note->isDeleted())
            continue;
        // A stored recovery state decides alone: `active` is repaired and `retryAvailable` is
        // left, whatever the text says. The placeholder text counts only for a note without such a
        // state.
        const std::optional<VideoImportRecoveryState>& recovery = note->videoImportRecoveryState();
        const bool needsRepair =
            recovery ? *recovery == VideoImportRecoveryState::active : VirevidState::isStatusPlaceholderText(note->text());
        if (!needsRepair || !hasLiveMessage(state, note->id()))
            continue;
        const QString title = kVideoImportIncompleteTitle.text();
        // Moving from `active` to `retryAvailable` also ends the repair: the next start-up passes
        // over this note.
        note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
        note->setVideoImportErrorMessage(std::nullopt);
        note->setTranscriptionFailureDetail(std::nullopt);
        note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
        note->setText(title);
        note->setRawText(title);
        // The remaining text forms belong to the unfinished attempt and are cleared, so that none
        // of them outlives the title set above. The subtitle flag goes with them.
        note->setTranslatedText(std::nullopt);
        note->setTimestampedText(std::nullopt);
        note->setRawTimestampedText(std::nullopt);
        note->setEditedText(std::nullopt);
        note->setHasSubtitleEditorEdits(false);
        ++repaired;
        changed = true;
    }
    // Re-attached audio alone also sets `changed`. Such a pass is saved, but with `repaired` at 0
    // it logs no recovered import.
    if (!changed)
        return;
    state.refreshMessageIndexCaches();
    // A failed save is not retried here: the next start-up finds the same notes.
    if (state.library().saveMessages() && repaired > 0)
        logLine(u"Recovered %1 interrupted video import(s)"_s.arg(repaired));
}

void InterruptedImportRecovery::recoverInterruptedAudioImports() {
    VirevidState& state = m_context.state;
    TranscriptStorage& storage = m_context.storage;
    // Staged copies are found, checked and attached wherever the Imported
    // folder lies (a link to another disk included); partial copies are
    // moved aside only inside the library folder.
    const std::optional<QString> folder = storage.storageDirectory(MessageSourceType::imported);
    if (!folder)
        return;
    const std::optional<QString> insideLibrary = storage.libraryStorageDirectory(MessageSourceType::imported);
    FileOps& ops = storage.environment().fileOps;
    const QString& homePath = storage.environment().homePath;
    // One time for the whole pass; the later fingerprints carry it as their staging time too.
    const double now = m_context.clock.nowSeconds();

    QList<StagedVerification> queued;
    std::optional<QStringList> visibleEntries;
    bool changed = false;
    const QList<std::shared_ptr<Message>> notes = state.messages();
    for (const std::shared_ptr<Message>& note : notes) {
        // Only notes whose receipt is still in flight are taken. Both outcomes below move the
        // receipt to another stage, and a note whose copy must be verified keeps its stage until
        // the result arrives.
        if (note->sourceType() != MessageSourceType::imported || isVideoSource(*note) || note->isDeleted() ||
            !note->audioImportTransaction() || !audioImportStageIsInFlight(note->audioImportTransaction()->stage))
            continue;
        // A working copy: the note keeps its old receipt until storeImportOutcome writes this one
        // back.
        AudioImportTransactionReceipt receipt = *note->audioImportTransaction();

        if (receipt.ownedMedia) {
            const QString staged = *folder + u'/' + receipt.ownedMedia->filename;
            struct stat info {};
            // The recorded copy is available when the storage accepts the path as its own and stat
            // finds something there. It is not hashed again here.
            const bool available = storage.ownedMediaURL(staged, MessageSourceType::imported).has_value() &&
                                   ops.stat(QFile::encodeName(staged).constData(), &info) == 0;
            if (available) {
                setAudioFileURL(*note, QUrl::fromLocalFile(staged), false, m_context.clock);
                moveReceipt(receipt, AudioImportStage::recoverableInterrupted,
                            AudioImportFailureReason::processInterrupted, now);
                storeImportOutcome(*note, receipt, kAudioImportIncompleteRecovered.text());
            } else {
                // The import had recorded a copy, but it is gone or no longer counts as the
                // library's own, so there is nothing to attach.
                moveReceipt(receipt, AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing, now);
                storeImportOutcome(*note, receipt, kAudioImportMediaUnavailableRecovered.text());
            }
            changed = true;
            continue;
        }

        // The import stopped before it recorded its staged copy. The hidden
        // ".partial" staging file is never a match.
        if (!visibleEntries)
            visibleEntries = QDir(*folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                     QDir::Name);
        // The transaction id in lower case ties a staged file to its import, as the name is all
        // there is to go by without a recorded copy.
        const QString stem = u"audio-import-"_s + receipt.transactionID.toString(QUuid::WithoutBraces).toLower();
        QStringList matches;
        for (const QString& name : std::as_const(*visibleEntries)) {
            // The dot after the stem matters: "audio-import-<id>" and "audio-import-<id>.m4a"
            // match, while "audio-import-<id>-2.m4a" does not.
            if (name == stem || name.startsWith(stem + u'.'))
                matches.append(name);
        }
        // Exactly one match can be verified. The note is not changed yet, so if the app ends
        // before the hash is done, the next start-up finds it in flight and tries again.
        if (matches.size() == 1) {
            queued.append({note->id(), receipt.transactionID, receipt.generation, *folder + u'/' + matches.first()});
            continue;
        }
        // Reached with no match, and also with several, where nothing tells which file is the
        // right one.
        moveReceipt(receipt, AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing, now);
        storeImportOutcome(*note, receipt, kAudioImportMediaMissing.text());
        if (insideLibrary)
            quarantinePartialAudioImport(receipt.transactionID, *insideLibrary, ops, homePath);
        changed = true;
    }
    // Notes that only wait for verification do not count here; their change is saved when the
    // result is applied.
    if (changed) {
        state.refreshMessageIndexCaches();
        state.library().saveMessages();
    }

    // Started after the loop and its save, so no result can mix with this pass. The returned task
    // is dropped on purpose: the coroutine has already started and runs on by itself.
    for (const StagedVerification& verification : std::as_const(queued))
        verifyStagedAudio(QPointer<VirevidState>(&state), m_self, verification, now, &ops, homePath);
}

void InterruptedImportRecovery::applyStagedAudioVerification(const QUuid& messageID, const QUuid& transactionID,
                                                             quint64 generation, const QString& stagedFile,
                                                             const std::optional<OwnedAudioImportReceipt>& receipt) {
    VirevidState& state = m_context.state;
    // Looked up again by id, as the note may have been removed or replaced while its file was
    // hashed.
    const std::shared_ptr<Message> note = firstNoteWithID(state.messages(), messageID);
    if (!note || note->isDeleted() || !note->audioImportTransaction())
        return;
    AudioImportTransactionReceipt stored = *note->audioImportTransaction();
    // The result is valid only for the attempt it was queued for. Queued at generation 2 and found
    // at generation 3, it is dropped without a change, as it is when the receipt has left the
    // in-flight stages.
    if (stored.transactionID != transactionID || stored.generation != generation ||
        !audioImportStageIsInFlight(stored.stage))
        return;

    const double now = m_context.clock.nowSeconds();
    // Ownership is checked after the hash and only when there is a fingerprint. If either is
    // missing, the failure branch below is taken.
    const std::optional<QString> owned =
        receipt ? m_context.storage.ownedMediaURL(stagedFile, MessageSourceType::imported) : std::nullopt;
    if (owned) {
        // The fingerprint is recorded together with the new stage, so from now on the receipt
        // itself names the staged copy.
        stored.ownedMedia = *receipt;
        moveReceipt(stored, AudioImportStage::recoverableInterrupted, AudioImportFailureReason::processInterrupted,
                    now);
        setAudioFileURL(*note, QUrl::fromLocalFile(*owned), false, m_context.clock);
        storeImportOutcome(*note, stored, kAudioImportIncompleteVerified.text());
    } else {
        // Covers a copy that has vanished, cannot be read, is empty or no longer counts as the
        // library's own.
        moveReceipt(stored, AudioImportStage::failed, AudioImportFailureReason::stagedMediaChanged, now);
        storeImportOutcome(*note, stored, kAudioImportMediaChanged.text());
    }
    // Each verification arrives on its own, so each one refreshes and saves for itself.
    state.refreshMessageIndexCaches();
    state.library().saveMessages();
}

void InterruptedImportRecovery::recoverInterruptedReTranscriptions() {
    VirevidState& state = m_context.state;
    int restored = 0;
    const QList<std::shared_ptr<Message>> notes = state.messages();
    // Read once before the loop. After a reload inside a running app a placeholder can belong to
    // work that is still going on, so a note being transcribed, a held gate and a waiting queue
    // all count as pending.
    const bool transcriptionWorkPending = state.currentTranscribingMessage() ||
                                          state.transcriptionGate.activeLease() ||
                                          state.transcriptionGate.queuedCount() > 0;
    int interrupted = 0;
    for (const std::shared_ptr<Message>& note : notes) {
        // Only a transcription that admitted the note writes "Loading model...",
        // and its wait may still be running when this is a reload.
        const bool waitedForModel = isLoadingModelPlaceholder(note->text());
        // Meetings are left to restoreInterruptedMeetingReTranscriptions, which consults their
        // manifest.
        if (note->sourceType() == MessageSourceType::meeting ||
            (!isTranscribingPlaceholder(note->text()) && !waitedForModel))
            continue;
        // A note without audio is left alone. The loading text is not touched while work is
        // pending, as its wait may be part of that work.
        if (!audioFileURL(*note) || (waitedForModel && transcriptionWorkPending))
            continue;
        // Without an earlier transcript there is nothing to put back. The note is marked as failed
        // instead, but only if no pending work could still finish it.
        if (!usableTranscriptText(*note)) {
            if (!transcriptionWorkPending && markInterruptedFirstTranscription(*note))
                ++interrupted;
            continue;
        }
        state.library().applyDisplayProjection(*note);
        // The projection may itself yield a placeholder again. Such a note was not restored, so it
        // is neither counted nor logged.
        if (isTranscribingPlaceholder(note->text()) || isLoadingModelPlaceholder(note->text()))
            continue;
        ++restored;
        logLine(kRecoveryTag, u"restored transcript of "_s + StoredJson::uuidText(note->id()) +
                                  u" from its committed text after an interrupted re-transcription"_s);
    }
    // The meeting repair runs whatever the first two counts are. It does not save by itself and
    // relies on the save below.
    const int total = restored + interrupted + restoreInterruptedMeetingReTranscriptions();
    if (total < 1)
        return;
    state.refreshMessageIndexCaches();
    if (!state.library().saveMessages())
        logLine(kRecoveryTag,
                u"could not persist %1 restored transcript(s); will retry next launch"_s.arg(total));
}

// Expects that no transcription work is pending and does not check this itself. True tells the
// caller that the note was changed and needs saving.
bool InterruptedImportRecovery::markInterruptedFirstTranscription(Message& note) const {
    // Whether its run was dispatched, waited for its model or still waited
    // for the transcription gate, nothing of this process will end it: with
    // no work pending, the working text stays for ever otherwise. Imports and
    // video imports are given back by their own repairs; a note whose audio
    // is gone has nothing to transcribe again.
    if (note.isDeleted() || isVideoSource(note) ||
        (note.audioImportTransaction() && audioImportStageIsInFlight(note.audioImportTransaction()->stage)))
        return false;
    const std::optional<QUrl> audio = audioFileURL(note);
    // Checks the file on disk and not just the stored URL, since the failure text promises that
    // the audio was kept.
    if (!audio || !audio->isLocalFile() || !QFileInfo(audio->toLocalFile()).isFile())
        return false;
    MessageCommit(m_context.clock, TranscriptionStatusRules::shared(), {})
        .applyTranscriptionFailure(note, kTranscriptionInterruptedAudioKept.text());
    logLine(kRecoveryTag, u"transcription of "_s + StoredJson::uuidText(note.id()) +
                              u" was interrupted before it had a transcript — marked failed, its audio kept"_s);
    return true;
}

int InterruptedImportRecovery::restoreInterruptedMeetingReTranscriptions() {
    // The coordinator is always asked: every Linux counts as the newest system.
    const QSet<QUuid> running = m_context.meetings.reTranscribingMessageIDs();
    int changed = 0;
    const QList<std::shared_ptr<Message>> notes = m_context.state.messages();
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->sourceType() != MessageSourceType::meeting || !isTranscribingPlaceholder(note->text()))
            continue;
        if (running.contains(note->id()))
            continue;
        const QString id = StoredJson::uuidText(note->id());

        // Has three outcomes: true or false when the manifest could be read, and empty when it
        // could not or when the note has no manifest URL.
        std::optional<bool> hasSpokenText;
        if (const std::optional<QUrl> folder = meetingManifestURL(*note)) {
            const QString manifest = QDir(mediaPathOf(*folder)).filePath(u"manifest.json"_s);
            hasSpokenText = m_context.meetings.manifestHasSpokenSegments(manifest, note->meetingSessionID());
        }
        // Unknown is not treated as "no speech": either repair could then be wrong, so the note
        // keeps its placeholder and a later pass can decide.
        if (!hasSpokenText) {
            logLine(kRecoveryTag, u"meeting "_s + id +
                                      u" still shows the re-transcription placeholder; its manifest cannot be read "
                                      u"now — left for the next launch"_s);
            continue;
        }

        if (*hasSpokenText) {
            const QString display = m_context.state.library().displayProjection(*note).displayText;
            // Writing a placeholder back would change nothing but would still be counted as a
            // repair, so the projected text is checked before it is set.
            if (isTranscribingPlaceholder(display)) {
                logLine(kRecoveryTag,
                        u"meeting "_s + id + u" has text in its manifest but none of its own to put back — left as it is"_s);
                continue;
            }
            // Only the text is replaced here; the transcription status stays as it was.
            note->setText(display);
            logLine(kRecoveryTag,
                    u"restored the text of meeting "_s + id + u" after an interrupted re-transcription"_s);
            ++changed;
            continue;
        }

        // The manifest has no spoken text, so the raw text, which the placeholder check above does
        // not look at, shows how the earlier transcription ended.
        const TranscriptionState inferred = inferTranscriptionStatus(note->rawText());
        switch (inferred.status) {
        // The raw text points to neither a failure nor silence, yet the manifest holds no speech.
        // The note becomes a failure with a fixed text and no detail.
        case MessageTranscriptionStatus::normal:
            note->setText(StatusTexts::kNoTranscriptAvailable.text());
            note->setTranscriptionFailureDetail(std::nullopt);
            note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
            break;
        // The raw text is itself the earlier failure message, so it is shown again together with
        // the detail read from it.
        case MessageTranscriptionStatus::failed:
            note->setText(note->rawText());
            note->setTranscriptionFailureDetail(inferred.failureDetail);
            note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
            break;
        case MessageTranscriptionStatus::noSpeech:
            note->setText(note->rawText());
            // A failure detail left from another attempt would contradict the no-speech status, so
            // it is cleared.
            note->setTranscriptionFailureDetail(std::nullopt);
            note->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
            break;
        }
        logLine(kRecoveryTag, u"meeting "_s + id + u" is back in its "_s +
                                  messageTranscriptionStatusRawText(note->transcriptionStatus()) +
                                  u" state after an interrupted re-transcription"_s);
        ++changed;
    }
    return changed;
}

// Tells whether the import itself is still at work on the note. Once the note is the one being
// transcribed, the answer is false.
bool InterruptedImportRecovery::isVideoImportBusy(const Message& note) const {
    // Both signs are needed: the stored state can remain `active` after its process has ended,
    // while the state's set names the imports that are running now.
    if (note.videoImportRecoveryState() != VideoImportRecoveryState::active ||
        !m_context.state.activeVideoImportIDs().contains(note.id()))
        return false;
    const std::shared_ptr<Message>& transcribing = m_context.state.currentTranscribingMessage();
    // A transcription of some other note does not matter: this one stays busy, just as when
    // nothing is being transcribed.
    return !transcribing || transcribing->id() != note.id();
}
