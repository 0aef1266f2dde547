/*
 * Tracks running audio and video imports, writes their progress and failures onto the notes, and
 * hands file work to the layers given to attachImportLayers. An import is registered under its
 * note's id when it begins and taken out when it ends; the sets in between answer whether it runs
 * or was cancelled. Audio imports also carry a generation, which must match both the registry and
 * the receipt on the note, so that a late result of an older run is refused. Video failures go
 * through recordVideoImportFailure, which picks one of three marks for the note. Notes are changed
 * in memory first and the library's save is awaited afterwards, so code after such an await must
 * allow for a note that has moved on.
 */
#include "state/import/MediaImportState.h"

#include "library/storage/MessageIndexStore.h"

#include "import/AudioExtraction.h"
#include "import/VideoError.h"

#include "audio/IdleSystemSleepHold.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/Error.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/storage/MessageIndexStore.h"
#include "core/CancelledError.h"
#include "import/CloudPlaceholderDownload.h"
#include "import/ImportStaging.h"
#include "library/LibraryLifecycle.h"
#include "platform/cloud/CloudFileStatus.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/ImportSaveFailureNotices.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/LibraryState.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "state/recording/RecordingState.h"
#include "library/status/FailureDetailSanitizer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Cocoa domain's "no such file" (NSFileNoSuchFileError), which errors
// carried over from stored or peer records may still name.
constexpr QStringView kCocoaErrorDomain = u"NSCocoaErrorDomain";
constexpr qint64 kCocoaNoSuchFile = 4;

// Domain and code are matched as a pair, because a bare number means different things in each
// domain: 2 is ENOENT for POSIX and matches, while 2 in the Cocoa domain does not; 4 matches for
// Cocoa but not for POSIX.
bool isNoSuchFileError(const std::exception_ptr& error) {
    bool noSuchFile = false;
    visitError(error, [&](const std::exception& held) {
        const auto* ours = dynamic_cast<const Error*>(&held);
        // Exceptions of other types carry no domain to compare and leave the answer false.
        if (!ours)
            return;
        const QString domain = ours->errorDomain();
        noSuchFile = (domain == kCocoaErrorDomain && ours->domainCode() == kCocoaNoSuchFile) ||
                     (domain == kPosixErrorDomain && ours->domainCode() == ENOENT);
    });
    return noSuchFile;
}

// The error's localised description; none when it has nothing to read.
std::optional<QString> errorDescriptionOf(const std::exception_ptr& error) {
    // The empty fallback is what lets the next line tell an error with nothing to read from one
    // with a text.
    const QString description = errorUserDescription(error, QString());
    return description.isEmpty() ? std::nullopt : std::optional<QString>(description);
}

// The thumbnail beside the audio file, then the audio file; what cannot be
// removed stays.
void deleteExtractionFiles(const QString& audioPath, const std::optional<QString>& thumbnailName) {
    // An empty name has to be skipped, since QDir::filePath would then return the folder itself
    // instead of a file in it.
    if (thumbnailName && !thumbnailName->isEmpty())
        QFile::remove(QFileInfo(audioPath).dir().filePath(*thumbnailName));
    QFile::remove(audioPath);
}

} // namespace

// The hooks set below capture this object, so they are valid no longer than it lives. The file
// layer and the probe start as the shared ones until setTrackInspection replaces them.
MediaImportState::MediaImportState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services), m_trackFileOps(&LinuxFileOps::shared()),
      m_trackProbe(&MediaFileProbe::shared()) {
    cancelVideoImport = [this](const QUuid& id) { cancelRunningVideoImport(id); };
    // "Choose Another Video…": the dispatch checks the picked file, then
    // imports it into the note. The panel hands the path's own bytes.
    replaceUnavailableVideo = [this](std::shared_ptr<Message> note, QByteArray videoPath) {
        // The dispatch slice is looked up when the hook runs, not while this object is built, so
        // it need not be ready at construction.
        return m_state.dispatch().replaceVideoAndReimport(std::move(note), fileURLFromFileSystemPath(videoPath));
    };
    retryAudioImport = [this](std::shared_ptr<Message> note) { return retryStoppedAudioImport(std::move(note)); };
}

// Defined here because destroying the unique_ptr to ImportSaveFailureNotices needs the complete
// type, which the header just forward-declares.
MediaImportState::~MediaImportState() = default;

// Until this has run, downloads and staging throw and save failures are merely logged. A second
// call destroys the previous notices object, so a pointer taken earlier from saveFailureNotices
// must not be kept across it.
void MediaImportState::attachImportLayers(DialogService& dialogs, std::shared_ptr<ImportStager> stager,
                                          std::shared_ptr<CloudFileStatus> cloudStatus) {
    // The lambda below captures this reference by reference, which binds to the library service
    // itself and not to the local name, so the hook stays valid after this call returns.
    LibraryLifecycle& library = m_services.library;
    m_notices = std::make_unique<ImportSaveFailureNotices>(
        activeMediaImportBatches, deferredMediaImportBatchFailures,
        ImportSaveFailureNotices::Hooks{
            [&library] {
                return library.requiresIndexReloadAfterUnavailableLoad() || library.isLibraryFolderUnreachable();
            },
            [this](const QString& text) { m_state.updateStatusText(text); },
            [&index = m_services.messageIndex] { return index.lastSaveFailedForLackOfSpace(); }},
        dialogs);
    m_stager = std::move(stager);
    m_cloudStatus = std::move(cloudStatus);
}

std::stop_token MediaImportState::audioImportStopToken(const QUuid& noteID) {
    // The subscript creates a stop source when the note has none; later calls return tokens of
    // that same source. After cancelAudioImport the entry is gone, so a token fetched then belongs
    // to a new source that has not been stopped. File work must therefore take its token before it
    // can be cancelled.
    return m_audioImportStops[noteID].get_token();
}

void MediaImportState::cancelAudioImport(const QUuid& noteID) {
    // An id that does not run gets no cancelled mark, yet its file work is still stopped below if
    // a stop source exists.
    if (activeAudioImportIDs.contains(noteID))
        cancelledAudioImportIDs.insert(noteID);
    // Taken out first: a stop callback may resume an await that forgets it.
    if (auto found = m_audioImportStops.find(noteID); found != m_audioImportStops.end()) {
        // The copy shares its stop state with the entry erased next, so tokens already handed out
        // still see the request.
        std::stop_source stop = *found;
        m_audioImportStops.erase(found);
        stop.request_stop();
    }
}

void MediaImportState::forgetAudioImportStop(const QUuid& noteID) {
    // Removes the source without requesting a stop. Work that still holds a token runs on and can
    // no longer be stopped through it, which is why this belongs after the import has ended.
    m_audioImportStops.remove(noteID);
}

// The path and the token are taken by value so that they live in the coroutine's frame during the
// wait. The logic_error for absent layers is stored in the task and surfaces when the caller
// awaits it, not at the call.
QCoro::Task<QByteArray> MediaImportState::downloadICloudFileIfNeeded(QByteArray path, std::stop_token stop) {
    if (!m_cloudStatus)
        throw std::logic_error("the import layers are not attached");
    co_return co_await CloudPlaceholderDownload::downloadIfNeeded(std::move(path), *m_cloudStatus,
                                                                  m_services.clock, m_services.timers, stop);
}

QCoro::Task<StagedAudioImport> MediaImportState::stageImportedAudio(QByteArray sourcePath,
                                                                    QString destinationFolder, QUuid transactionID,
                                                                    std::stop_token stop) {
    // As with the download, this error reaches the caller through the awaited task.
    if (!m_stager)
        throw std::logic_error("the import layers are not attached");
    co_return co_await m_stager->stage(std::move(sourcePath), std::move(destinationFolder), transactionID, stop);
}

void MediaImportState::notifyAudioImportPersistFailure(const std::optional<QUuid>& batchID) {
    if (m_notices)
        m_notices->notifyAudioImportPersistFailure(batchID);
    else
        logLine(u"[Import] library save failed; no notice is attached"_s);
}

void MediaImportState::notifyVideoImportPersistFailure(const std::optional<QUuid>& batchID) {
    if (m_notices)
        m_notices->notifyVideoImportPersistFailure(batchID);
    else
        logLine(u"[Import] library save failed; no notice is attached"_s);
}

bool MediaImportState::isVideoImportTaskActive(const Message& note) const {
    const std::shared_ptr<Message>& current = m_state.currentTranscribingMessage();
    const bool isCurrent = current && current->id() == note.id();
    // All three must hold. A note that still reads as active but whose id is not registered as
    // running answers false, and so does one whose import has reached the transcription in
    // progress.
    return isVideoImportActive(note) && m_state.activeVideoImportIDs().contains(note.id()) && !isCurrent;
}

// Both are kept as plain pointers, so the caller keeps ownership and they must outlive their use
// in persistPreservedVideoExtraction.
void MediaImportState::setTrackInspection(FileOps& fileOps, const AudioFileProbe& probe) {
    m_trackFileOps = &fileOps;
    m_trackProbe = &probe;
}

void MediaImportState::updateImportsHold() {
    // The value is worked out from both sets each time instead of being counted up and down. When
    // the last audio import ends while one video import runs, the result is still true and the
    // hold stays on.
    m_services.idleSleepHold.setActive(!activeAudioImportIDs.isEmpty() || !m_state.activeVideoImportIDs().isEmpty(),
                                       IdleSystemSleepHold::Source::imports, &m_state);
}

// --- Video import bookkeeping ----------------------------------------------------

void MediaImportState::beginVideoImport(const QUuid& id) {
    // A mark left from an earlier run of the same id would make the new import look cancelled from
    // its start, so it goes before the id is published.
    cancelledVideoImportIDs.remove(id);
    // The set belongs to the app-wide state and is replaced as a whole through its setter;
    // changing this copy alone publishes nothing.
    QSet<QUuid> active = m_state.activeVideoImportIDs();
    active.insert(id);
    m_state.setActiveVideoImportIDs(std::move(active));
}

void MediaImportState::cancelRunningVideoImport(const QUuid& id) {
    // An id found among the recoveries skips the mark even if it is also registered as a video
    // import.
    if (!activeVideoAudioRecoveryIDs.contains(id)) {
        if (!m_state.activeVideoImportIDs().contains(id))
            return;
        cancelledVideoImportIDs.insert(id);
    }
    // An import may have no extraction registered, or a null one; the mark set above is then all
    // that tells it to stop.
    const auto operation = videoExtractionOperations.constFind(id);
    if (operation != videoExtractionOperations.constEnd() && *operation)
        (*operation)->cancel();
}

void MediaImportState::cancelAllVideoImports() {
    // The union is a separate set, so the loop is not disturbed if a cancellation changes either
    // source set. The check of the current transcription below uses the same snapshot and so still
    // finds ids that have been unregistered meanwhile.
    const QSet<QUuid> running = m_state.activeVideoImportIDs() | activeVideoAudioRecoveryIDs;
    for (const QUuid& id : running)
        cancelRunningVideoImport(id);
    const std::shared_ptr<Message>& current = m_state.currentTranscribingMessage();
    if (current && isVideoSource(*current) && running.contains(current->id()))
        m_state.dispatch().cancelTranscription();
}

void MediaImportState::removeVideoExtractionOperation(const QUuid& id) {
    videoExtractionOperations.remove(id);
}

void MediaImportState::endVideoImport(const QUuid& id) {
    videoExtractionOperations.remove(id);
    QSet<QUuid> active = m_state.activeVideoImportIDs();
    active.remove(id);
    m_state.setActiveVideoImportIDs(std::move(active));
    // Cleared last, so that code run by the setter above can still see that the import was
    // cancelled.
    cancelledVideoImportIDs.remove(id);
}

// --- Audio import bookkeeping ----------------------------------------------------

bool MediaImportState::beginAudioImport(const QUuid& id, quint64 generation) {
    // A running id keeps its first generation. If it runs under 3 and a begin with 4 arrives, this
    // returns false and isAudioImportCurrent keeps refusing 4; endAudioImport has to come first.
    if (activeAudioImportIDs.contains(id))
        return false;
    cancelledAudioImportIDs.remove(id);
    activeAudioImportIDs.insert(id);
    // Must follow the insertion, because the hold is computed from the set.
    updateImportsHold();
    activeAudioImportGenerations.insert(id, generation);
    return true;
}

// No generation is checked, so the caller must be the run that owns the id. The note's stop source
// is not touched here; forgetAudioImportStop drops it.
void MediaImportState::endAudioImport(const QUuid& id) {
    activeAudioImportIDs.remove(id);
    updateImportsHold();
    activeAudioImportGenerations.remove(id);
    cancelledAudioImportIDs.remove(id);
    m_copiesCutShort.remove(id);
}

void MediaImportState::noteCopyCutShort(const QUuid& id, quint64 generation, double heldSeconds) {
    // A second report for the same note replaces the first, so one entry per note is held.
    m_copiesCutShort.insert(id, CopyCutShort{generation, heldSeconds});
}

// The decoded length is measured against what the copy holds, not against what its index declares.
// For a copy that declares 60 s but holds 40 s, a decode of 40 s is compared with 40 and counts as
// complete. An entry of another generation is ignored.
bool MediaImportState::isShortfallOfACopyCutShort(const QUuid& id, quint64 generation, double decodedSeconds) const {
    const auto found = m_copiesCutShort.constFind(id);
    return found != m_copiesCutShort.cend() && found->generation == generation &&
           audiodecode::isDecodeComplete(found->heldSeconds, decodedSeconds);
}

bool MediaImportState::isAudioImportCurrent(const QUuid& id, quint64 generation) const {
    if (!activeAudioImportIDs.contains(id))
        return false;
    const auto begun = activeAudioImportGenerations.constFind(id);
    if (begun == activeAudioImportGenerations.constEnd() || *begun != generation)
        return false;
    // A cancelled import stays registered until endAudioImport, so being in the active set is not
    // enough.
    if (cancelledAudioImportIDs.contains(id))
        return false;
    // The registry alone does not decide: the note must still be listed, not be deleted, and carry
    // a receipt of this generation. A note deleted in the middle of its import thus makes the
    // import stale at once.
    return listedNoteFromEitherEnd(m_state.messages(), [&id, generation](const Message& note) {
               if (note.id() != id || note.isDeleted())
                   return false;
               const std::optional<AudioImportTransactionReceipt>& receipt = note.audioImportTransaction();
               return receipt && receipt->generation == generation;
           }) != nullptr;
}

QCoro::Task<bool> MediaImportState::advanceAudioImportTransaction(QUuid id, quint64 generation, AudioImportStage stage,
                                                                  std::optional<AudioImportFailureReason> failureReason,
                                                                  std::optional<QString> errorDescription,
                                                                  std::optional<QString> newText,
                                                                  std::optional<OwnedAudioImportReceipt> ownedMedia,
                                                                  bool save) {
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), id);
    if (!note)
        co_return false;
    const std::optional<AudioImportTransactionReceipt> receipt = note->audioImportTransaction();
    if (!receipt || receipt->generation != generation)
        co_return false;

    // Everything the steps below may overwrite is copied before the first change, so a failed save
    // can put it all back. A field newly changed by this method needs its own copy here and its
    // own restore at the end.
    const QString keptText = note->text();
    const QString keptRawText = note->rawText();
    const std::optional<QString> keptTimestampedText = note->timestampedText();
    const std::optional<QString> keptRawTimestampedText = note->rawTimestampedText();
    const std::optional<QString> keptEditedText = note->editedText();
    const bool keptSubtitleEdits = note->hasSubtitleEditorEdits();
    const MessageTranscriptionStatus keptStatus = note->transcriptionStatus();
    const std::optional<QString> keptDetail = note->transcriptionFailureDetail();

    const double now = m_services.clock.nowSeconds();
    AudioImportTransactionReceipt advanced = *receipt;
    // The raised revision makes each advance distinguishable. If this call moves 5 to 6 and
    // another moves it to 7 during the save, a failure here finds 7 in place of its own 6 and
    // rolls nothing back.
    advanced.revision += 1;
    advanced.stage = stage;
    advanced.stageStartedAt = now;
    advanced.lastHeartbeatAt = now;
    advanced.failureReason = failureReason;
    advanced.errorDescription = errorDescription;
    // Reason and description are overwritten even with none, which clears an earlier failure,
    // whereas absent media keeps the media already recorded.
    if (ownedMedia)
        advanced.ownedMedia = std::move(ownedMedia);
    note->setAudioImportTransaction(advanced);

    // Timestamps and edits belong to the text being replaced, so they are cleared along with it;
    // otherwise they would describe words the note no longer has.
    if (newText) {
        note->setText(*newText);
        note->setRawText(*newText);
        note->setTimestampedText(std::nullopt);
        note->setRawTimestampedText(std::nullopt);
        note->setEditedText(std::nullopt);
        note->setHasSubtitleEditorEdits(false);
    }

    switch (stage) {
    // Status and detail are left as they are; this stage changes just the receipt and, if given,
    // the text.
    case AudioImportStage::completed:
        break;
    case AudioImportStage::noSpeech:
        note->setTranscriptionFailureDetail(std::nullopt);
        note->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
        break;
    case AudioImportStage::recoverableInterrupted:
    case AudioImportStage::failed:
        // The first failure's line says what went wrong; a later one keeps it.
        if (note->transcriptionStatus() != MessageTranscriptionStatus::failed || !note->transcriptionFailureDetail())
            note->setTranscriptionFailureDetail(importFailureDetailText(failureReason, errorDescription));
        // Has to come after the check above, which reads the previous status. Set earlier, it
        // would make a first failure look like a repeated one, and a leftover detail would be kept
        // in place of the new line.
        note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
        break;
    case AudioImportStage::downloading:
    case AudioImportStage::staging:
    case AudioImportStage::staged:
    case AudioImportStage::waitingForModel:
    case AudioImportStage::transcribing:
    case AudioImportStage::cancelled:
        // A retry of a failed note passes through here and loses its old failure line.
        // Cancellation is handled like the running stages, so a cancelled note reads as normal,
        // not as failed.
        if (note->transcriptionStatus() != MessageTranscriptionStatus::normal) {
            note->setTranscriptionFailureDetail(std::nullopt);
            note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        }
        break;
    }

    // Nothing is rolled back on this path; the change stays in memory until the caller or a later
    // save writes it.
    if (!save)
        co_return true;
    // The app-wide state can be destroyed during the await, so this pointer is tested before
    // anything is restored. The note itself is kept alive by the shared pointer held above.
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    if (co_await std::move(saving))
        co_return true;
    // A later advance of this receipt, made while the save was awaited, is
    // left as it is: it is the newer state, and its own save says its fate.
    if (!self || note->audioImportTransaction() != std::optional(advanced))
        co_return false;
    // The old receipt returns with its old revision, so after a failed step from 5 to 6 the next
    // advance uses 6 again.
    note->setAudioImportTransaction(receipt);
    note->setText(keptText);
    note->setRawText(keptRawText);
    note->setTimestampedText(keptTimestampedText);
    note->setRawTimestampedText(keptRawTimestampedText);
    note->setEditedText(keptEditedText);
    note->setHasSubtitleEditorEdits(keptSubtitleEdits);
    note->setTranscriptionFailureDetail(keptDetail);
    note->setTranscriptionStatus(keptStatus);
    co_return false;
}

std::optional<QString> MediaImportState::importFailureDetailText(const std::optional<AudioImportFailureReason>& reason,
                                                                 const std::optional<QString>& errorDescription) const {
    // Without a reason the description alone decides the line, and with neither there is no line.
    if (!reason) {
        if (!errorDescription)
            return std::nullopt;
        return m_services.failureDetails.detailLine(*errorDescription);
    }
    switch (*reason) {
    case AudioImportFailureReason::cloudDownloadFailed:
        return kImportCloudDownloadFailed.text();
    case AudioImportFailureReason::sourceUnavailable:
    case AudioImportFailureReason::stagedMediaMissing:
    case AudioImportFailureReason::stagedMediaChanged:
        return kImportMediaUnavailable.text();
    case AudioImportFailureReason::modelUnavailable:
        // The backend's own words are preferred; when there are none, or sanitizing leaves
        // nothing, the general model line is used.
        if (errorDescription) {
            if (std::optional<QString> detail = sanitizedFailureDetail(*errorDescription))
                return detail;
        }
        return transcriptionModelLine();
    case AudioImportFailureReason::backendFailure:
        if (!errorDescription)
            return std::nullopt;
        return m_services.failureDetails.detailLine(*errorDescription);
    // These reasons give no detail line, even when a description came with them.
    case AudioImportFailureReason::stagingFailed:
    case AudioImportFailureReason::suspiciousDuration:
    case AudioImportFailureReason::processInterrupted:
    case AudioImportFailureReason::persistenceFailed:
    case AudioImportFailureReason::userCancelled:
        return std::nullopt;
    }
    // Reached when the stored value matches none of the enumerators above.
    return std::nullopt;
}

// --- The end of a video import, on its note -------------------------------------------

namespace {

// Nothing acts on a mark's failed save: the note keeps its mark, and the
// next save that answers writes it.
QCoro::Task<void> saveMark(VirevidState& state) {
    QCoro::Task<bool> saving = state.library().saveMessagesInBackground();
    co_await std::move(saving);
}

} // namespace

// Leaves the note open to a retry. The error text is kept unchanged as the import's message, while
// the transcription detail gets the line derived from it; without a text both become none.
QCoro::Task<void> MediaImportState::markVideoImportIncomplete(Message& note, std::optional<QString> errorText,
                                                              bool save) {
    if (!m_state.isMessageLive(note.id()))
        co_return;
    note.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
    note.setVideoImportErrorMessage(errorText);
    note.setTranscriptionFailureDetail(errorText ? m_services.failureDetails.detailLine(*errorText) : std::nullopt);
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    replaceVideoNoteTexts(note, kImportVideoIncompleteTitle.text());
    // Unsaved, the task never suspends, so it has finished when the call returns and the caller
    // can put further changes into one save of its own.
    if (!save)
        co_return;
    QCoro::Task<void> saving = saveMark(m_state);
    co_await std::move(saving);
}

QCoro::Task<void> MediaImportState::markVideoImportSourceUnavailable(Message& note) {
    if (!m_state.isMessageLive(note.id()))
        co_return;
    // The wording is taken from the fileNotFound kind whatever error led here, so a missing file
    // reads the same whether POSIX, Cocoa or the video code reported it.
    const QString description = VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::fileNotFound);
    note.setVideoImportRecoveryState(VideoImportRecoveryState::sourceUnavailable);
    note.setVideoImportErrorMessage(description);
    note.setTranscriptionFailureDetail(description);
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    replaceVideoNoteTexts(note, kImportVideoSourceUnavailable.text());
    QCoro::Task<void> saving = saveMark(m_state);
    co_await std::move(saving);
}

// The error is held by value, which keeps the exception alive for as long as the task runs.
QCoro::Task<void> MediaImportState::markVideoImportFailed(Message& note, std::exception_ptr error) {
    if (!m_state.isMessageLive(note.id()))
        co_return;
    note.setVideoImportRecoveryState(VideoImportRecoveryState::failed);
    note.setVideoImportErrorMessage(errorDescriptionOf(error));
    note.setTranscriptionFailureDetail(failureDetailForError(error));
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    replaceVideoNoteTexts(note, kImportVideoFailedTitle.text());
    QCoro::Task<void> saving = saveMark(m_state);
    co_await std::move(saving);
}

QCoro::Task<void> MediaImportState::recordVideoImportFailure(std::exception_ptr error, Message& note) {
    if (!m_state.isMessageLive(note.id()))
        co_return;
    // Tested before the video kinds, because a missing file may also be reported by a plain file
    // error that has no kind.
    if (isNoSuchFileError(error)) {
        QCoro::Task<void> marking = markVideoImportSourceUnavailable(note);
        co_await std::move(marking);
        co_return;
    }
    // The kind is carried out of the visitor because the marking has to be awaited, which the
    // plain lambda cannot do.
    std::optional<VideoUtils::VideoError::Kind> kind;
    visitError(error, [&](const std::exception& held) {
        if (const auto* video = dynamic_cast<const VideoUtils::VideoError*>(&held))
            kind = video->kind();
    });
    if (kind) {
        using Kind = VideoUtils::VideoError::Kind;
        switch (*kind) {
        case Kind::fileNotFound: {
            QCoro::Task<void> marking = markVideoImportSourceUnavailable(note);
            co_await std::move(marking);
            co_return;
        }
        // These kinds concern the file's content or format, so the note is marked failed instead
        // of retryAvailable.
        case Kind::noAudioTrack:
        case Kind::noVideoTrack:
        case Kind::invalidDuration:
        case Kind::unsupportedFormat:
        case Kind::unsupportedContainer:
        case Kind::decodingFailed:
        case Kind::damaged: {
            QCoro::Task<void> marking = markVideoImportFailed(note, error);
            co_await std::move(marking);
            co_return;
        }
        // Neither rules out another attempt, so both leave the switch for the incomplete mark
        // below. A damaged file ends as failed, for example, but a cancelled extraction ends as
        // retryAvailable.
        case Kind::extractionFailed:
        case Kind::cancelled:
            break;
        }
    }
    // Errors that are no VideoError arrive here too, so an unknown failure leaves the note
    // retryable.
    QCoro::Task<void> marking = markVideoImportIncomplete(note, errorDescriptionOf(error), true);
    co_await std::move(marking);
}

QCoro::Task<void> MediaImportState::commitNoSpeechResult(Message& note) {
    // A note already marked failed, incomplete or unavailable is no longer active and keeps that
    // mark.
    if (note.videoImportRecoveryState() != VideoImportRecoveryState::active || !m_state.isMessageLive(note.id()))
        co_return;
    const QString noSpeech = kImportNoSpeechDetected.text();
    if (note.text() == noSpeech) {
        stateMessageCommit(m_services.clock, m_services.settings)
            .applyTranscriptionResult(note, noSpeech, std::nullopt, std::nullopt);
        QCoro::Task<void> saving = saveMark(m_state);
        co_await std::move(saving);
        co_return;
    }
    const QString text = note.text();
    // The note's text is passed on as the error text, because the mark replaces the note's texts.
    // A placeholder says nothing about what went wrong, so it becomes none.
    QCoro::Task<void> marking = markVideoImportIncomplete(
        note, isImportPlaceholderText(text) ? std::nullopt : std::optional<QString>(text), true);
    co_await std::move(marking);
}

QCoro::Task<void> MediaImportState::persistPreservedVideoExtraction(QUrl audioFile,
                                                                    std::optional<QString> thumbnailName, QUuid id) {
    const QString audioPath = audioFile.toLocalFile();
    std::shared_ptr<Message> note;
    // Deleted notes that are still listed are matched as well: they receive the files and the
    // duration, but skip the incomplete mark further down.
    for (const std::shared_ptr<Message>& listed : m_state.messages()) {
        if (listed->id() == id) {
            note = listed;
            break;
        }
    }
    // No note would refer to the files any more, so they are removed instead of being left in the
    // library folder.
    if (!note) {
        deleteExtractionFiles(audioPath, thumbnailName);
        co_return;
    }
    // Both sides are standardized first, so a different spelling of the same path is not taken for
    // other audio; the deletion below would otherwise remove the file the note uses. A note
    // without audio passes and gets this one.
    if (const std::optional<QUrl> current = audioFileURL(*note);
        current && standardizedFileURL(*current) != standardizedFileURL(audioFile)) {
        deleteExtractionFiles(audioPath, thumbnailName);
        co_return;
    }

    setAudioFileURL(*note, audioFile, false, m_services.clock);
    note->setVideoThumbnailFilename(thumbnailName);
    // When the track cannot be inspected, the file is still attached and the cached duration is
    // left as setAudioFileURL left it.
    if (const std::optional<MeetingTrackInfo> track =
            inspectMeetingTrackFile(audioPath, false, *m_trackFileOps, *m_trackProbe))
        note->setCachedAudioDuration(track->duration);
    // Unsaved, so done at once; the save below writes it.
    if (!note->isDeleted()) {
        // The stop is recorded with the text for a cancelled extraction, which leaves the note
        // ready for a retry.
        QCoro::Task<void> marking = markVideoImportIncomplete(
            *note, VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::cancelled), false);
        co_await std::move(marking);
    }
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    // The files are not deleted after a failed save, since the note in memory already points to
    // them.
    if (!co_await std::move(saving))
        logLine(u"Deferred persistence of preserved video extraction for "_s + StoredJson::uuidText(id).toUpper());
}

// --- Recycle-bin move ------------------------------------------------------------------

QCoro::Task<bool> MediaImportState::stopPlaybackIfPlaying(std::shared_ptr<Message> note) {
    // A null or no longer live note is turned away before playback is touched.
    if (!note || !liveMessageWithID(m_state.messages(), note->id()))
        co_return false;
    // Playback ends before the move, so the note is not still playing while it goes to the bin. It
    // stays stopped even if the move is then refused.
    if (m_state.currentlyPlayingMessageID() == note->id())
        m_state.recording().stopPlayback();
    QCoro::Task<bool> moving = m_services.library.moveToRecycleBinAwaited({note});
    co_return co_await std::move(moving);
}
