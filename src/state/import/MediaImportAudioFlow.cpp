/*
 * Carries one audio file from its URL to a transcribed note, as a coroutine that saves a
 * placeholder note first and then fetches, copies, probes and transcribes the file. Progress is
 * written into the note's transaction, which moves from downloading or staging to staged or to
 * failed. The state may go away or the import may be cancelled during a wait, so every wait is
 * followed by a check of the state, and later steps ask again whether the import is still current.
 * Once the import is registered, exits with a living state go through one closing helper.
 */
#include "state/import/MediaImportState.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "import/ImportStaging.h"
#include "library/LibraryLifecycle.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/StatusTexts.h"
#include "library/record/MessageCreation.h"
#include "library/record/MessageFieldChanges.h"
#include "library/storage/MessageIndexStore.h"
#include "library/storage/StorageError.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/cloud/CloudFileStatus.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/import/AudioImportFlowSupport.h"
#include "state/import/AudioImportFlowTexts.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/LibraryState.h"
#include "library/media/AudioFileProbe.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The generation of every import this flow starts; retries count on from it.
constexpr quint64 kFirstGeneration = 1;

// The error's localised description, as the note's failure shows it.
QString descriptionOf(const std::exception_ptr& error) {
    return errorUserDescription(error, u"Unknown error"_s);
}

} // namespace

bool MediaImportState::rejectImportIfRecording(const QString& kind) {
    // The kind goes into the log line alone; the status text is the same for whatever was refused.
    if (!m_state.isRecording())
        return false;
    logLine(u"[VirevidState] Rejected "_s + kind + u" — a recording is in progress"_s);
    m_state.updateStatusText(kImportBlockedWhileRecording.text());
    return true;
}

// The result is null when the import was refused, is no longer current or lost its state; a failed
// import still returns its note, which carries the reason. `refusal` may be null and is written on
// two exits: a running recording and a placeholder that could not be saved.
QCoro::Task<std::shared_ptr<Message>> MediaImportState::importAudioFile(QUrl url, std::optional<QUuid> batchID,
                                                                        AudioImportRefusal* refusal) {
    if (rejectImportIfRecording(u"audio import"_s)) {
        if (refusal)
            *refusal = AudioImportRefusal::recordingInProgress;
        co_return std::shared_ptr<Message>();
    }

    // One clock reading serves the note's creation time and the transaction's first stamps, so
    // they agree exactly.
    const double createdAt = m_services.clock.nowSeconds();
    // The file is opened by the bytes its URL names, never by a decoded
    // string, so a name that is no UTF-8 imports as it is.
    const QByteArray givenPath = fileSystemPathOf(url);
    const QString originalFilename = AudioImportFlowSupport::originalFilenameOf(givenPath);

    const bool inCloud = isICloudDrivePath(url);
    bool mustDownload = false;
    if (inCloud) {
        // Without a cloud status service, an existing regular file counts as current and anything
        // else has no status. An empty status compares unequal to current, so a missing file gets
        // mustDownload = true and starts at the downloading stage.
        const std::optional<CloudFileStatus::DownloadStatus> status =
            m_cloudStatus ? m_cloudStatus->downloadingStatus(givenPath)
                          : (ubiquitousDownloadingStatus(url) ? std::optional(CloudFileStatus::DownloadStatus::current)
                                                              : std::nullopt);
        mustDownload = status != CloudFileStatus::DownloadStatus::current;
    }
    const QString placeholder = mustDownload ? StatusTexts::kDownloadingFromCloud.text() : StatusTexts::kProcessingAudio.text();

    AudioImportTransactionReceipt transaction;
    // The same identifier is handed to the staging step below, which ties the copy to this
    // transaction.
    transaction.transactionID = QUuid::createUuid();
    transaction.generation = kFirstGeneration;
    transaction.revision = 1;
    transaction.stage = mustDownload ? AudioImportStage::downloading : AudioImportStage::staging;
    transaction.stageStartedAt = createdAt;
    transaction.lastHeartbeatAt = createdAt;

    MessageCreationParameters parameters;
    parameters.id = QUuid::createUuid();
    parameters.text = placeholder;
    parameters.timestamp = noteTimestampText(createdAt);
    parameters.sourceType = MessageSourceType::imported;
    parameters.originalFilename = originalFilename;
    parameters.createdAt = createdAt;
    // An imported note has no video, so no bookmark is ever made.
    std::shared_ptr<Message> created = initFromAudioFile(parameters, m_services.clock, PlainPathBookmarks::shared());
    // The file name loses its extension once; the creation's default would
    // take a second dotted part for one ("Interview 2024.05").
    {
        const MessageFieldChanges::QuietWhileMade quiet(*created);
        created->setTitle(AudioImportFlowSupport::titleFromOriginalFilename(originalFilename));
        created->setAudioImportTransaction(transaction);
    }
    // Kept in the coroutine's frame, so the lambdas below can hold a reference to it across the
    // waits.
    const QUuid id = created->id();

    m_state.setMessages(withNoteAppended(m_state.messages(), created));
    m_state.refreshMessageIndexCaches();
    // Becomes null when the state is destroyed. This object goes with the state, so after a wait
    // no member may be touched before this pointer has been checked.
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> savingPlaceholder = m_state.library().saveMessagesInBackground();
    const bool placeholderSaved = co_await std::move(savingPlaceholder);
    if (!self)
        co_return std::shared_ptr<Message>();
    if (!placeholderSaved) {
        // The list is read afresh and the note removed by its identifier, because other notes may
        // have come or gone during the save. Nothing has been copied yet, so there is no file to
        // clean up.
        QList<std::shared_ptr<Message>> remaining = m_state.messages();
        remaining.removeIf([&id](const std::shared_ptr<Message>& note) { return note->id() == id; });
        m_state.setMessages(std::move(remaining));
        m_state.refreshMessageIndexCaches();
        logLine(u"[Import] rejected reason=persist_failed entry=audio — messages.json could not be saved; placeholder "
                u"removed"_s);
        if (refusal)
            *refusal = m_services.messageIndex.lastSaveFailedForLackOfSpace() ? AudioImportRefusal::diskFull
                                                                                : AudioImportRefusal::notSaved;
        SupportBreadcrumbs::recordImportPersistFailure(m_services.settings, currentLibraryStatusSummary(),
                                                       m_services.clock.nowSeconds());
        notifyAudioImportPersistFailure(batchID);
        co_return std::shared_ptr<Message>();
    }

    // Registered after the placeholder is saved, so the refusals above have no registration to
    // undo. From here the pair of identifier and generation tells whether this import is still the
    // current one.
    beginAudioImport(id, kFirstGeneration);
    // Security-scoped access has no counterpart here: a path the user handed
    // over is readable by the process as it is.
    const std::stop_token stop = audioImportStopToken(id);
    // Ends the registration, drops the stop entry and passes the result through, so that an exit
    // is one statement. It uses members and may therefore run only after the state has been
    // checked.
    const auto finish = [this, &id](std::shared_ptr<Message> result) {
        endAudioImport(id);
        forgetAudioImportStop(id);
        return result;
    };
    // Looks the note up again at each call, since the list can be replaced during a wait; the
    // result is null once the note is gone.
    const auto liveNote = [this, &id] { return liveMessageWithID(m_state.messages(), id); };

    QByteArray source = givenPath;
    if (inCloud) {
        // The exception is carried out of the handler because co_await is not allowed inside a
        // catch block, and recording the failure has to wait for a save.
        std::exception_ptr failure;
        try {
            QCoro::Task<QByteArray> downloading = downloadICloudFileIfNeeded(givenPath, stop);
            source = co_await std::move(downloading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::shared_ptr<Message>();
        if (failure) {
            // A cancel ends the wait with CancelledError: the import is no
            // longer current and nothing more is written.
            if (!isAudioImportCurrent(id, kFirstGeneration))
                co_return finish(nullptr);
            logLine(u"Failed to import audio: "_s + errorLogValue(failure));
            QCoro::Task<bool> failing = advanceAudioImportTransaction(
                id, kFirstGeneration, AudioImportStage::failed, AudioImportFailureReason::cloudDownloadFailed,
                descriptionOf(failure), kImportCloudDownloadFailed.text(), std::nullopt, true);
            co_await std::move(failing);
            if (!self)
                co_return std::shared_ptr<Message>();
            co_return finish(liveNote());
        }
        if (!isAudioImportCurrent(id, kFirstGeneration))
            co_return finish(nullptr);
        // A cloud file that was already current began at staging and needs no advance; one that
        // had to be fetched moves on from downloading here, and its text changes to the processing
        // one.
        if (mustDownload) {
            QCoro::Task<bool> advancing =
                advanceAudioImportTransaction(id, kFirstGeneration, AudioImportStage::staging, std::nullopt,
                                              std::nullopt, StatusTexts::kProcessingAudio.text(), std::nullopt, true);
            co_await std::move(advancing);
            if (!self)
                co_return std::shared_ptr<Message>();
            if (!isAudioImportCurrent(id, kFirstGeneration))
                co_return finish(nullptr);
        }
    } else if (!isAudioImportCurrent(id, kFirstGeneration)) {
        co_return finish(nullptr);
    }

    // Returns the task without awaiting it, so each caller must await it and then check the state.
    // The description is used twice: alone as the transaction's error and, after the title and a
    // colon, as the note's text.
    const auto failStaging = [this, &id](const std::exception_ptr& failure) {
        logLine(u"Failed to import audio: "_s + errorLogValue(failure));
        const QString description = descriptionOf(failure);
        return advanceAudioImportTransaction(id, kFirstGeneration, AudioImportStage::failed,
                                             AudioImportFailureReason::stagingFailed, description,
                                             kAudioImportFailedTitle.text() + u": "_s + description, std::nullopt,
                                             true);
    };

    // Without a folder for imported audio the note is kept and marked failed, so the user sees
    // why, rather than being removed like an unsaved placeholder.
    const std::optional<QString> folder = m_services.library.audioDirectory(MessageSourceType::imported);
    if (!folder) {
        QCoro::Task<bool> failing = failStaging(std::make_exception_ptr(StorageError::directoryNotAvailable()));
        co_await std::move(failing);
        if (!self)
            co_return std::shared_ptr<Message>();
        co_return finish(liveNote());
    }

    // Filled only when staging returns normally; the exits below for a failure are what make it
    // valid to dereference further down.
    std::optional<StagedAudioImport> staged;
    std::exception_ptr stagingFailure;
    try {
        QCoro::Task<StagedAudioImport> staging = stageImportedAudio(source, *folder, transaction.transactionID, stop);
        staged = co_await std::move(staging);
    } catch (...) {
        stagingFailure = std::current_exception();
    }
    if (!self)
        co_return std::shared_ptr<Message>();
    if (stagingFailure) {
        // A stopped staging removes its own late copy.
        if (!isAudioImportCurrent(id, kFirstGeneration))
            co_return finish(nullptr);
        QCoro::Task<bool> failing = failStaging(stagingFailure);
        co_await std::move(failing);
        if (!self)
            co_return std::shared_ptr<Message>();
        co_return finish(liveNote());
    }

    // The worker gets a copy of the path and the bare probe pointer and does not touch this
    // object, which may go while the inspection runs. The probe itself must outlive the job.
    const AudioFileProbe* probe = m_trackProbe;
    const QString stagedPath = staged->path;
    QCoro::Task<AudioFileInspection> inspecting =
        runOnThreadPool([stagedPath, probe] { return probe->inspect(stagedPath); });
    const AudioFileInspection inspection = co_await std::move(inspecting);
    if (!self)
        co_return std::shared_ptr<Message>();
    // A length that is not finite and positive becomes none; the import goes on without a known
    // duration.
    const std::optional<double> duration = AudioImportFlowSupport::secondsOf(inspection.length);

    const std::shared_ptr<Message> note = liveNote();
    // The copy exists by now but no saved receipt names it, so an exit at this point has to delete
    // it or it would stay behind without an owner.
    if (!isAudioImportCurrent(id, kFirstGeneration) || !note) {
        AudioImportFlowSupport::removeOwnedImportedAudio(stagedPath, m_services.library, *m_trackFileOps);
        co_return finish(nullptr);
    }
    if (inspection.unreadable) {
        // No reader here will ever take audio from these bytes: the note
        // fails now, before a model is loaded for nothing, and once that is
        // saved the copy goes. It owned nothing yet, so no Retry is offered
        // for a copy that could only fail the same way again.
        QCoro::Task<bool> failing = failStaging(inspection.unreadable);
        co_await std::move(failing);
        if (!self)
            co_return std::shared_ptr<Message>();
        AudioImportFlowSupport::removeOwnedImportedAudio(stagedPath, m_services.library, *m_trackFileOps);
        logLine(u"[Import] copy of an unreadable file removed after its failure was recorded"_s);
        co_return finish(liveNote());
    }

    // Starts from the receipt that staging made and adds what the inspection learned. The
    // extension is lower-cased, so a copy ending in ".MP3" is recorded as "mp3".
    OwnedAudioImportReceipt owned = staged->receipt;
    owned.sourceFileExtension = QFileInfo(stagedPath).suffix().toLower();
    owned.sourceDurationSeconds = duration;
    // For example, a file that declares 600 s but holds 420 s is recorded with 600 as its source
    // duration, while 420 is passed on as the length of the cut copy. With no measured duration
    // the declared one is not used.
    if (inspection.declaredSecondsOfCutFile && duration) {
        // The receipt keeps what the file declares; its decode will show the
        // shortfall, and the note says that the file ended early.
        owned.sourceDurationSeconds = *inspection.declaredSecondsOfCutFile;
        noteCopyCutShort(id, kFirstGeneration, *duration);
        logLine(u"[Import] the file ends early: it holds %1 s of the %2 s it declares"_s.arg(
            QString::number(*duration, 'f', 1), QString::number(*inspection.declaredSecondsOfCutFile, 'f', 1)));
    }

    const QUrl stagedURL = QUrl::fromLocalFile(stagedPath);
    // Set before the advance, so that the note already points at its copy when the staged stage
    // and the receipt are recorded.
    setAudioFileURL(*note, stagedURL, false, m_services.clock);
    QCoro::Task<bool> advancing = advanceAudioImportTransaction(id, kFirstGeneration, AudioImportStage::staged,
                                                                std::nullopt, std::nullopt,
                                                                StatusTexts::kTranscribing.text(), owned, true);
    const bool advanced = co_await std::move(advancing);
    if (!self)
        co_return std::shared_ptr<Message>();
    if (!advanced) {
        // The advance put the note back as it was saved; the copy it would
        // have owned goes, and the launch recovery finds the note at staging.
        setAudioFileURL(*note, std::nullopt, false, m_services.clock);
        AudioImportFlowSupport::removeOwnedImportedAudio(stagedPath, m_services.library, *m_trackFileOps);
        co_return finish(nullptr);
    }

    // The task returns no value: the outcome is read from the note, which is looked up once more
    // for the result.
    QCoro::Task<void> transcribing = transcribeImportedAudio(id, kFirstGeneration, stagedURL, false);
    co_await std::move(transcribing);
    if (!self)
        co_return std::shared_ptr<Message>();
    co_return finish(liveNote());
}

QString MediaImportState::currentLibraryStatusSummary() const {
    const LibraryLifecycle& library = m_services.library;
    // The library's own summary wins; when it is empty, one is built from two flags, such as
    // "library_unreachable=true reload_required=false".
    if (QString summary = library.libraryStatusSummary(); !summary.isEmpty())
        return summary;
    return u"library_unreachable="_s + (library.isLibraryFolderUnreachable() ? u"true"_s : u"false"_s) +
           u" reload_required="_s + (library.requiresIndexReloadAfterUnavailableLoad() ? u"true"_s : u"false"_s);
}
