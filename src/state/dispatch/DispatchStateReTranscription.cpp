// Running a stored note through transcription again: "Re-transcribe" with
// the old transcript protected by a snapshot until the run is resolved, and
// "Retry" / "Choose Another Video…" for a video note whose import did not
// finish. GUI thread only; the transcription itself is the admission of
// transcribeMessage, so these never bypass the transcription gate.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "state/ReTranscriptionFailureResolution.h"
#include "state/ReTranscriptionSnapshot.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "import/VideoImportControl.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "state/library/imports/ImportRecoveryTexts.h"
#include "library/status/FailureDetailSanitizer.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "text/StatusPlaceholderTexts.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/library/FirstNoteWithID.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kVideoSourceUnavailable{"VirevidState", "video.import.source_unavailable",
                                                "Title shown when the original video of a note cannot be reached",
                                                "Original video is unavailable"};
constexpr LocalizedText kVideoFileNotFound{"VirevidState", "video.error.file_not_found",
                                           "Detail line when the original video file cannot be found",
                                           "The video file could not be found."};

// The text stays empty if the visitor is not called with a standard exception; the log line is
// then written without a reason.
QString retryErrorText(const std::exception_ptr& error) {
    QString text;
    visitError(error, [&](const std::exception& held) { text = QString::fromUtf8(held.what()); });
    return text;
}

QString retryErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Asks for a regular file: a folder at that path, or a URL that is not local, counts as missing
// audio.
bool retryAudioExists(const QUrl& url) {
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}

// Clears what the last attempt left, so an old failure is not shown beside the new run. The active
// state also matters later: commitNoSpeechResult settles a note only while it is still active.
void markVideoImportRestarted(Message& note) {
    note.setVideoImportRecoveryState(VideoImportRecoveryState::active);
    note.setVideoImportErrorMessage(std::nullopt);
    note.setTranscriptionFailureDetail(std::nullopt);
    note.setTranscriptionStatus(MessageTranscriptionStatus::normal);
}

bool isImportedVideoNote(const Message& note) {
    return note.sourceType() == MessageSourceType::imported && isVideoSource(note);
}

} // namespace

// Tells the user why a retry did not start. The status item shows the text in each case; what the
// note gets depends on whether the reason is lasting and whether there is a transcript to lose. A
// busy recorder is passing, so it leaves just a notice, while missing audio is lasting and may
// become the note's failure.
void DispatchState::reportReTranscriptionRefusal(Message& note, const QString& text, const QString& reason,
                                                bool persistent) {
    logLine(u"[ReTranscribe] refused reason="_s + reason + u" persistent="_s + (persistent ? u"true"_s : u"false"_s) +
            u" message="_s + note.id().toString(QUuid::WithoutBraces));
    if (StatusBarControl* status = m_state.statusBarController())
        status->updateStatusText(text);
    // A good transcript is never turned into a failure by a refusal.
    if (!persistent ||
        (resolvedTranscriptionStatus(note) != MessageTranscriptionStatus::failed && !isShowingStatusPlaceholder(note))) {
        // Taken for a passing reason, or for a note that has a real transcript. The notice leaves
        // text and status untouched.
        note.setTransientRetryNotice(text);
        return;
    }
    // Only a note that had already failed, or shows a placeholder, gets here, so no transcript is
    // overwritten by the new detail.
    markTranscriptionFailed(note.id(), text, true);
}

// Checks that the retry is possible, captures the old transcript, runs the transcription and then
// resolves what is left in the note. The order matters: until the capture succeeds nothing in the
// note's text is changed, so each refusal leaves the transcript in place. The note is held by a
// shared pointer, which keeps the object alive across the awaits even if the library drops it.
QCoro::Task<void> DispatchState::reTranscribeMessage(std::shared_ptr<Message> note) {
    if (!note)
        co_return;
    const QUuid id = note->id();
    if (!m_state.isMessageLive(id)) {
        logLine(u"Cannot re-transcribe a message in the Recycle Bin"_s);
        co_return;
    }
    if (note->sourceType() == MessageSourceType::meeting) {
        logLine(u"Cannot use single-track re-transcription for a Meeting"_s);
        co_return;
    }
    // The held snapshot doubles as the lock for this note: a second retry would otherwise capture
    // the "transcribing" placeholder as the old transcript.
    if (reTranscriptionSnapshots.contains(id)) {
        reportReTranscriptionRefusal(*note, transcriptionBusyLine(), u"already_retrying"_s, false);
        co_return;
    }
    const std::optional<QUrl> audio = audioFileURL(*note);
    if (!audio) {
        logLine(u"Cannot re-transcribe - no audio file associated with message"_s);
        // Reported as lasting, because trying again cannot help while the note has no audio.
        reportReTranscriptionRefusal(*note, transcriptionEmptyAudioLine(), u"no_audio"_s, true);
        co_return;
    }
    // A run for this very note does not refuse: the retry queues at the gate.
    if (m_state.isRecording() || (m_state.isTranscribing() && (!m_state.currentTranscribingMessage() || m_state.currentTranscribingMessage()->id() != id))) {
        reportReTranscriptionRefusal(*note, transcriptionBusyLine(), u"busy"_s, false);
        co_return;
    }
    if (!retryAudioExists(*audio)) {
        logLine(u"Audio file does not exist at path: "_s + audio->toLocalFile());
        reportReTranscriptionRefusal(*note, transcriptionEmptyAudioLine(), u"audio_missing"_s, true);
        co_return;
    }

    // Stored before the first await, so that a second click is refused at once.
    if (!captureReTranscriptionSnapshot(*note))
        co_return;
    // A copy by value, used by the resolution if the stored entry has disappeared by then.
    const ReTranscriptionSnapshot localCopy = *reTranscriptionSnapshots.value(id);
    // The placeholder may be written only after the capture, or the snapshot would hold it in
    // place of the old transcript.
    if (m_state.isMessageLive(id)) {
        note->setText(StatusTexts::kTranscribing.text());
        note->setTransientRetryNotice(std::nullopt);
    }

    QPointer<VirevidState> self(&m_state);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the resolution below has to be awaited.
    std::exception_ptr failure;
    try {
        // The admission picks the gate operation and wait: 120 s for a
        // recording, 300 s for anything else.
        QCoro::Task<void> run = transcribeMessage(note, std::nullopt, *audio, true);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        logLine(u"Re-transcription failed: "_s + retryErrorText(failure));
    // The snapshot is held, and a second retry refused, until what the
    // resolution stored has been answered by the index.
    QCoro::Task<void> resolving = resolveReTranscription(note, localCopy, failure);
    co_await std::move(resolving);
    if (!self)
        co_return;
    // From here a new retry of this note is accepted, and a cancellation mark left in the snapshot
    // no longer has any effect.
    reTranscriptionSnapshots.remove(id);
}

// Decides what the note keeps once the run is over. A recycled note gets its old transcript back;
// a live one without a new commit, or with a cancelled run, goes through the failure resolution;
// otherwise the new transcript stays and only a stale translation is removed.
QCoro::Task<void> DispatchState::resolveReTranscription(std::shared_ptr<Message> note, ReTranscriptionSnapshot localCopy,
                                                       std::exception_ptr failure) {
    const QUuid id = note->id();
    const std::shared_ptr<ReTranscriptionSnapshot> stored = reTranscriptionSnapshots.value(id);
    // The stored snapshot comes first because failures and cancellations during the run are
    // recorded there. The local copy was made before the run and knows of neither.
    const ReTranscriptionSnapshot snapshot = stored ? *stored : localCopy;

    if (!m_state.isMessageLive(id)) {
        // liveMessageWithID is not used for a note that is no longer live. The first listed note
        // with the id is taken, and if none is listed the object the run was started with is
        // restored instead.
        std::shared_ptr<Message> target = firstNoteWithID(m_state.messages(), id);
        if (!target)
            target = note;
        restoreReTranscriptionSnapshot(snapshot, *target);
        logLine(u"[ReTranscribe] message "_s + id.toString(QUuid::WithoutBraces) +
                u" was deleted mid-retry — snapshot restored into the Recycle Bin copy"_s);
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        if (!co_await std::move(saving))
            logLine(u"Could not persist restored transcript of a message deleted mid-retry"_s);
        co_return;
    }

    const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id);
    // A reloaded library holds other objects; a fresh object that never had
    // a commit is still the old transcript.
    const bool unchanged = live == note ? live->transcriptionCommitGeneration() == snapshot.commitGeneration
                                        : live->transcriptionCommitGeneration() == 0;
    // The commit counter shows whether the run delivered: 3 at the capture and 3 now means no new
    // transcript, 4 means one was committed. A cancelled run enters this branch even at 4, so a
    // result that still got through is replaced by the old transcript.
    if (unchanged || snapshot.wasAbandoned) {
        ReTranscriptionFailureResolution resolution;
        // Cancellation and a real transcript both lead to a restore, whatever else the run
        // recorded. Without a transcript worth keeping, a failure already written during the run
        // stays; if there is none, one is written now, so the note does not remain on its
        // placeholder.
        if (snapshot.wasAbandoned || snapshot.holdsRealTranscript())
            resolution = ReTranscriptionFailureResolution::restoreSnapshot;
        else if (snapshot.runFailed)
            resolution = ReTranscriptionFailureResolution::keepNewFailure;
        else
            resolution = ReTranscriptionFailureResolution::writeFailure;
        // What the run itself recorded comes before the note's own detail. If runFailed is set
        // without a detail, the result stays empty and the note is not consulted.
        std::optional<QString> runDetail;
        if (snapshot.runFailed)
            runDetail = snapshot.runFailureDetail;
        else if (live->transcriptionStatus() == MessageTranscriptionStatus::failed)
            runDetail = live->transcriptionFailureDetail();
        logReTranscriptionFailureResolution(resolution, snapshot.transcriptionStatus, runDetail.has_value());

        switch (resolution) {
        case ReTranscriptionFailureResolution::keepNewFailure:
            break;
        case ReTranscriptionFailureResolution::writeFailure: {
            // Starts from the detail the note had before the retry and replaces it only if the
            // exception yields one, so an unexplained failure does not erase the earlier
            // explanation.
            std::optional<QString> detail = snapshot.transcriptionFailureDetail;
            if (failure) {
                if (std::optional<QString> fromError = failureDetailForError(failure))
                    detail = fromError;
            }
            // This is not deferred again: the snapshot holds no real transcript in this case, so
            // the failure reaches the note and is saved.
            markTranscriptionFailed(id, detail, true);
            break;
        }
        case ReTranscriptionFailureResolution::restoreSnapshot: {
            restoreReTranscriptionSnapshot(snapshot, *live);
            // A notice is due only if a good transcript came back after a run that failed. A
            // restored failure already has its own detail, and a user who cancelled needs no
            // explanation.
            if (snapshot.transcriptionStatus == MessageTranscriptionStatus::normal && !snapshot.wasAbandoned) {
                std::optional<QString> notice = runDetail;
                if (!notice && failure)
                    notice = failureDetailForError(failure);
                // May be empty when neither the run nor the exception gave a detail; the note then
                // carries no notice.
                live->setTransientRetryNotice(notice);
            }
            QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
            if (!co_await std::move(saving))
                logLine(u"Could not persist restored transcript after re-transcription failure"_s);
            break;
        }
        }
        co_return;
    }

    // A new transcript was committed: only a translation of the old one goes.
    const bool translationRestarted = reTranscriptionTranslationResetIDs.remove(id);
    // A translation equal to the captured one was made from the replaced transcript. If it was
    // "Hallo" before and still is, it is cleared; a different text, or a translation restarted
    // during the run, belongs to the new transcript and stays.
    if (!translationRestarted && live->translatedText() && snapshot.translatedText &&
        *live->translatedText() == *snapshot.translatedText) {
        live->setTranslatedText(std::nullopt);
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        if (!co_await std::move(saving))
            logLine(u"Could not persist cleared translation after re-transcription"_s);
    }
}

// Takes the shorter of two ways: if the extracted audio is still on disk only the transcription
// runs, otherwise the original video is imported again. Notes that are not imported videos, cannot
// be retried or lie in the Recycle Bin are left alone without a message.
QCoro::Task<void> DispatchState::retryInterruptedVideoTranscription(std::shared_ptr<Message> note) {
    if (!note || !canRetryVideoImport(*note) || !isImportedVideoNote(*note) || !m_state.isMessageLive(note->id()))
        co_return;
    const QUuid id = note->id();
    QPointer<VirevidState> self(&m_state);

    const std::optional<QUrl> audio = audioFileURL(*note);
    if (audio && retryAudioExists(*audio)) {
        // The audio was extracted before the interruption: only the
        // transcription runs again.
        markVideoImportRestarted(*note);
        replaceVideoNoteTexts(*note, StatusTexts::kTranscribing.text());
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        // The restarted state is stored before the run begins. If that fails, the note goes back
        // to the retryable state and nothing is transcribed.
        const bool saved = co_await std::move(saving);
        if (!self)
            co_return;
        if (!saved) {
            markVideoImportIncomplete(*note, std::nullopt, true);
            co_return;
        }
        // A note moved to the Recycle Bin while its save was awaited is not run.
        if (!m_state.isMessageLive(id))
            co_return;
        // Paired with endVideoImport below, which comes after the note has been settled, so the
        // import counts as running until its outcome is written.
        m_state.mediaImport().beginVideoImport(id);
        try {
            QCoro::Task<void> run = transcribeMessage(note, std::nullopt, *audio, true);
            co_await std::move(run);
        } catch (const std::exception& error) {
            // Only logged here: the note is still active after such a failure, and
            // commitNoSpeechResult turns it into one that can be retried.
            logLine(u"Retrying interrupted video transcription failed: "_s + retryErrorText(error));
        }
        if (!self)
            co_return;
        // Runs after a good ending as well as a failed one, and changes only a note whose recovery
        // state is still active.
        QCoro::Task<void> settling = commitNoSpeechResult(note);
        co_await std::move(settling);
        if (!self)
            co_return;
        m_state.mediaImport().endVideoImport(id);
        co_return;
    }

    // The callback can be called when the state is already gone, so it holds a guarded pointer and
    // not this object.
    auto onBookmarkRefreshed = [self] {
        if (self)
            self->library().scheduleCoalescedSave(0.1);
    };
    const std::optional<QUrl> video = startAccessingOriginalVideo(*note, onBookmarkRefreshed);
    if (!video) {
        // The note has not been marked active yet, so an unreachable video goes straight to its
        // own state.
        markVideoSourceUnavailable(*note, kVideoFileNotFound.text());
        co_return;
    }
    markVideoImportRestarted(*note);
    std::optional<QString> importFailure;
    try {
        QCoro::Task<void> import = m_services.videoImports.importVideo(*video, note);
        co_await std::move(import);
    } catch (const std::exception& error) {
        importFailure = retryErrorText(error);
    }
    // Paired with startAccessingOriginalVideo. It stands after the try block, so a failed import
    // also ends the access before the failure is handled.
    stopAccessingOriginalVideo(*note, *video);
    if (!self)
        co_return;
    // An import that could not run leaves the note retryable, not stuck active.
    if (importFailure) {
        logLine(u"Retrying interrupted video import failed: "_s + *importFailure);
        markVideoImportIncomplete(*note, std::nullopt, true);
    }
}

// Unlike the retry, this catches nothing: an exception from the check reaches the awaiting caller
// before the import starts, and the note stays as it was. Only a note whose import cannot be
// recovered is accepted.
QCoro::Task<void> DispatchState::replaceVideoAndReimport(std::shared_ptr<Message> note, QUrl video) {
    if (!note || !isVideoImportUnrecoverable(*note) || !isImportedVideoNote(*note) || !m_state.isMessageLive(note->id()))
        co_return;
    // A file the user picked in this session's file dialog needs no scoped
    // access on this system; the check and the import read it directly.
    QCoro::Task<void> check = m_services.videoImports.checkVideo(video);
    co_await std::move(check);
    QCoro::Task<void> import = m_services.videoImports.importVideo(video, note);
    co_await std::move(import);
}

// Settles a note that is still active after its run. A text that is exactly the no-speech line is
// committed as a regular result; anything else left in the note marks the import as incomplete. A
// note that is no longer active has its outcome already and is not touched.
QCoro::Task<void> DispatchState::commitNoSpeechResult(std::shared_ptr<Message> note) {
    if (!note || !m_state.isMessageLive(note->id()) || note->videoImportRecoveryState() != VideoImportRecoveryState::active)
        co_return;
    const QString noSpeech = kNoSpeechDetectedText.text();
    if (note->text().trimmed() == noSpeech) {
        stateMessageCommit(m_services.clock, m_services.settings)
            .applyTranscriptionResult(*note, noSpeech, std::nullopt, std::nullopt);
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
        co_return;
    }
    // A placeholder explains nothing, so it gives no detail. Other text is taken as the reason and
    // moves into the detail, since markVideoImportIncomplete replaces the note's text with a
    // title.
    const std::optional<QString> detail =
        m_state.isStatusPlaceholderText(note->text()) ? std::nullopt : std::optional<QString>(note->text());
    markVideoImportIncomplete(*note, detail, true);
}

// Leaves the note failed but open to another retry. The import error keeps the detail as given,
// while the failure detail gets the sanitized form; without a detail both are cleared, so no older
// reason remains.
void DispatchState::markVideoImportIncomplete(Message& note, const std::optional<QString>& detail, bool save) {
    if (!m_state.isMessageLive(note.id()))
        return;
    note.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
    note.setVideoImportErrorMessage(detail);
    note.setTranscriptionFailureDetail(detail ? sanitizedFailureDetail(*detail) : std::nullopt);
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    replaceVideoNoteTexts(note, kVideoImportIncompleteTitle.text());
    // The save is started and not awaited; saveWrittenFailure logs it if it fails.
    if (save)
        saveWrittenFailure(note.id());
}

// Differs from an incomplete import in its recovery state and title: the original video could not
// be reached, so the error description is required and the result is saved each time a live note
// is marked.
void DispatchState::markVideoSourceUnavailable(Message& note, const QString& errorDescription) {
    if (!m_state.isMessageLive(note.id()))
        return;
    note.setVideoImportRecoveryState(VideoImportRecoveryState::sourceUnavailable);
    note.setVideoImportErrorMessage(errorDescription);
    note.setTranscriptionFailureDetail(sanitizedFailureDetail(errorDescription));
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    replaceVideoNoteTexts(note, kVideoSourceUnavailable.text());
    saveWrittenFailure(note.id());
}
