/*
 * Takes an audio file already copied into the library through to a transcript, and restarts such
 * an import after it stopped. A run is identified by note id and generation, and after its waits
 * it checks that it still owns the import before it writes to the note. Progress and failures go
 * through advanceAudioImportTransaction, so callers learn the outcome from the note's receipt and
 * not from a return value. A retry raises the generation, saves the note, registers the run,
 * transcribes with the copy verified, and then ends the run. The state object can disappear during
 * a wait, hence the QPointer tests after suspensions.
 */
#include "state/import/MediaImportState.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/PathParts.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "library/LibraryLifecycle.h"
#include "library/media/AudioFileProbe.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/StatusTexts.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateServices.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/AudioImportFlowSupport.h"
#include "state/import/AudioImportFlowTexts.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/LibraryState.h"
#include "state/library/imports/ImportLeftoverFiles.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPointer>

#include <chrono>
#include <exception>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How often the run looks again for a loaded model.
constexpr std::chrono::milliseconds kModelPollInterval(50);
// A recorded note waits for the gate as a recording would; every other
// imported note as a file transcription.
constexpr double kRecordingGateWaitSeconds = 120.0;
// In seconds, like the constant above: five minutes for a file against two for a recorded note.
constexpr double kFileGateWaitSeconds = 300.0;

// lstat looks at the entry itself, so a dangling symbolic link counts as existing. A failed call
// of whatever kind reads as absent, including one caused by an unreadable parent folder; the
// answer here only picks the failure reason.
bool fileExistsAt(const QString& path, FileOps& ops) {
    struct stat info {};
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

// Builds a fresh receipt from the file on disk and compares it with the stored one. It works on
// its arguments alone, which lets a pool thread run it without touching the note or the import
// state.
bool MediaImportState::stagedAudioMatchesReceipt(const QString& stagedPath, const OwnedAudioImportReceipt& receipt,
                                                 FileOps& ops) {
    OwnedAudioImportReceipt inspected;
    try {
        inspected = makeStagedAudioReceipt(stagedPath, 0, ops, QString());
    } catch (...) {
        // A file that cannot be inspected counts as a mismatch, so the caller needs no error path
        // of its own.
        return false;
    }
    // Name, size and digest must all agree. The digest is compared without regard to letter case,
    // so "AB12" equals "ab12"; other receipt fields, such as the generation, play no part.
    return inspected.filename == receipt.filename && inspected.byteCount == receipt.byteCount &&
           inspected.sha256.toLower() == receipt.sha256.toLower();
}

// Runs one generation of an import: optional check of the copy, wait for the model, transcription
// under the gate, then settling the receipt. It does not end the import itself, so the caller that
// began it must do so after the await. A return without a change to the note means that the import
// is no longer current or that the note has no owned media.
QCoro::Task<void> MediaImportState::transcribeImportedAudio(QUuid id, quint64 generation, QUrl stagedAudio,
                                                            bool verifyStagedMedia) {
    if (!isAudioImportCurrent(id, generation))
        co_return;
    std::shared_ptr<Message> note;
    for (const std::shared_ptr<Message>& listed : m_state.messages()) {
        if (listed->id() == id) {
            note = listed;
            break;
        }
    }
    if (!note || !note->audioImportTransaction() || !note->audioImportTransaction()->ownedMedia)
        co_return;
    QPointer<VirevidState> self(&m_state);

    if (verifyStagedMedia) {
        const QString stagedPath = QFile::decodeName(fileSystemPathOf(stagedAudio));
        // Path, receipt and operations pointer are copied into the closure, so the pool thread
        // reads nothing that the note's own thread may change meanwhile.
        const OwnedAudioImportReceipt receipt = *note->audioImportTransaction()->ownedMedia;
        FileOps* ops = m_trackFileOps;
        QCoro::Task<bool> comparing = runOnThreadPool(
            [stagedPath, receipt, ops] { return stagedAudioMatchesReceipt(stagedPath, receipt, *ops); });
        const bool matches = co_await std::move(comparing);
        if (!self)
            co_return;
        if (!matches) {
            // Second look at the disk, made only to choose the reason: a file that is present but
            // differs, or cannot be read, is reported as changed, and an absent one as missing.
            const AudioImportFailureReason reason = fileExistsAt(stagedPath, *m_trackFileOps)
                                                        ? AudioImportFailureReason::stagedMediaChanged
                                                        : AudioImportFailureReason::stagedMediaMissing;
            QCoro::Task<bool> failing = advanceAudioImportTransaction(
                id, generation, AudioImportStage::failed, reason, std::nullopt, kImportMediaUnavailable.text(),
                std::nullopt, true);
            co_await std::move(failing);
            co_return;
        }
        // A retry knows, as the first run did, whether the copy ends early.
        const AudioFileProbe* probe = m_trackProbe;
        QCoro::Task<AudioFileInspection> inspecting =
            runOnThreadPool([stagedPath, probe] { return probe->inspect(stagedPath); });
        const AudioFileInspection inspection = co_await std::move(inspecting);
        if (!self)
            co_return;
        // Needs both a usable length and the sign that the file declares more than it holds. The
        // value passed on is the length really held, not the declared one.
        if (const std::optional<double> held = AudioImportFlowSupport::secondsOf(inspection.length);
            held && inspection.declaredSecondsOfCutFile)
            noteCopyCutShort(id, generation, *held);
    }

    // Unsaved, so done at once.
    QCoro::Task<bool> waiting = advanceAudioImportTransaction(id, generation, AudioImportStage::waitingForModel,
                                                              std::nullopt, std::nullopt,
                                                              StatusTexts::kLoadingModel.text(), std::nullopt, false);
    if (!co_await std::move(waiting))
        co_return;

    // A cancel of the import (Recycle Bin, reload) ends a sleep at once.
    const std::stop_token stop = audioImportStopToken(id);
    // The order of the tests matters: a loaded model wins over a load error, and an import that is
    // no longer current leaves without writing a failure. The loop has no time limit of its own;
    // it ends with a loaded model, a load error or the end of the import.
    for (;;) {
        if (m_state.isModelLoaded()) {
            QCoro::Task<bool> starting = advanceAudioImportTransaction(
                id, generation, AudioImportStage::transcribing, std::nullopt, std::nullopt,
                StatusTexts::kTranscribing.text(), std::nullopt, false);
            if (!co_await std::move(starting))
                co_return;
            break;
        }
        if (!isAudioImportCurrent(id, generation) || stop.stop_requested())
            co_return;
        // An empty error text counts as no error, and the wait goes on.
        if (const std::optional<QString> loadError = m_state.modelLoadError(); loadError && !loadError->isEmpty()) {
            QCoro::Task<bool> failing = advanceAudioImportTransaction(
                id, generation, AudioImportStage::failed, AudioImportFailureReason::modelUnavailable, *loadError,
                kAudioImportFailedTitle.text(), std::nullopt, true);
            co_await std::move(failing);
            co_return;
        }
        QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kModelPollInterval, stop);
        co_await std::move(sleeping);
        if (!self)
            co_return;
    }

    const bool recorded = note->sourceType() == MessageSourceType::recorded;
    // Operation and waiting time are chosen by the same test and belong together: a recorded note
    // asks as a recording with 120 s, an imported one as a file with 300 s.
    const TranscriptionGateOperation operation =
        recorded ? TranscriptionGateOperation::recordingTranscription : TranscriptionGateOperation::fileTranscription;
    const double gateWait = recorded ? kRecordingGateWaitSeconds : kFileGateWaitSeconds;

    std::exception_ptr failure;
    try {
        // The gate may call this minutes later. It therefore holds the state weakly and the note
        // strongly, and reports a vanished state as a cancel instead of reaching into it.
        auto body = [self, note, stagedAudio]() -> QCoro::Task<void> {
            if (!self)
                throw CancelledError();
            return self->dispatch().runGatedTranscription(note, std::nullopt, stagedAudio, false);
        };
        QCoro::Task<void> gated =
            m_state.transcriptionGate.acquireTranscriptionGate(operation, gateWait, std::move(body));
        co_await std::move(gated);
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and recording
        // the failure has to await.
        failure = std::current_exception();
    }
    // The state is tested first, since the second test reads members that must not be touched once
    // it is gone.
    if (!self || !isAudioImportCurrent(id, generation))
        co_return;

    // Looks the note up by id again, because the list may hold another object for it after the
    // waits above.
    const auto transactionNow = [this, &id]() -> std::optional<AudioImportTransactionReceipt> {
        for (const std::shared_ptr<Message>& listed : m_state.messages()) {
            if (listed->id() == id)
                return listed->audioImportTransaction();
        }
        return std::nullopt;
    };
    const auto suspicious = [](const AudioImportTransactionReceipt& receipt) {
        return receipt.failureReason == AudioImportFailureReason::suspiciousDuration;
    };

    if (failure) {
        const std::optional<AudioImportTransactionReceipt> receipt = transactionNow();
        // The most specific cause wins: a suspicious duration already on the receipt, then a model
        // error, and a backend failure when neither is present.
        const AudioImportFailureReason reason = receipt && suspicious(*receipt) ? AudioImportFailureReason::suspiciousDuration
                                                : m_state.modelLoadError()     ? AudioImportFailureReason::modelUnavailable
                                                                               : AudioImportFailureReason::backendFailure;
        QCoro::Task<bool> interrupting = advanceAudioImportTransaction(
            id, generation, AudioImportStage::recoverableInterrupted, reason,
            errorUserDescription(failure, u"Unknown error"_s), kImportAudioIncompleteTitle.text(), std::nullopt, true);
        co_await std::move(interrupting);
        co_return;
    }

    std::shared_ptr<Message> after;
    for (const std::shared_ptr<Message>& listed : m_state.messages()) {
        if (listed->id() == id) {
            after = listed;
            break;
        }
    }
    // A retry raises the generation, so a run started as 1 that finds 2 on the note leaves the
    // result to the newer run.
    if (!after || !after->audioImportTransaction() || after->audioImportTransaction()->generation != generation)
        co_return;
    const AudioImportTransactionReceipt receipt = *after->audioImportTransaction();

    // The transcription has already moved the receipt to a successful end, so what remains is to
    // get it onto disk.
    if (audioImportStageIsSuccessfulTerminal(receipt.stage)) {
        // The committed words stay on the note whatever the save says: a
        // failed save only records that the import must be finished again.
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        // The await stands first so that the tests after it see the state as it is once the save
        // has finished. Only a failed save of an import that is still current gets past this line.
        if (co_await std::move(saving) || !self || !isAudioImportCurrent(id, generation))
            co_return;
        QCoro::Task<bool> interrupting = advanceAudioImportTransaction(
            id, generation, AudioImportStage::recoverableInterrupted, AudioImportFailureReason::persistenceFailed,
            std::nullopt, std::nullopt, std::nullopt, true);
        co_await std::move(interrupting);
        co_return;
    }
    // Silence arrives as the note's text and not as an exception, so it is recognised by comparing
    // with the very status text that stands for it. It must be tested before the general failure
    // below, which would otherwise mark a silent file as interrupted.
    if (after->text() == StatusTexts::kNoSpeechDetected.text()) {
        QCoro::Task<bool> noSpeech = advanceAudioImportTransaction(id, generation, AudioImportStage::noSpeech,
                                                                   std::nullopt, std::nullopt, std::nullopt,
                                                                   std::nullopt, true);
        co_await std::move(noSpeech);
        co_return;
    }
    // Reached when the transcription returned without an error but left no successful stage. The
    // note's own text serves as the description if the receipt has none.
    const AudioImportFailureReason reason =
        suspicious(receipt) ? AudioImportFailureReason::suspiciousDuration : AudioImportFailureReason::backendFailure;
    QCoro::Task<bool> interrupting = advanceAudioImportTransaction(
        id, generation, AudioImportStage::recoverableInterrupted, reason,
        receipt.errorDescription ? receipt.errorDescription : std::optional<QString>(after->text()),
        kImportAudioIncompleteTitle.text(), std::nullopt, true);
    co_await std::move(interrupting);
}

// Puts a stopped import back to the staged stage under a new generation, saves that, and runs it
// again. Until the save has succeeded, the former values are kept for restoring. Each refusal
// before the first change leaves the note as it was.
QCoro::Task<void> MediaImportState::retryStoppedAudioImport(std::shared_ptr<Message> note) {
    if (!note)
        co_return;
    const QUuid id = note->id();
    // Works on the note now in the list, since the caller's object may have been replaced. The
    // media test also has to come before ownedMedia is dereferenced below.
    const std::shared_ptr<Message> live = liveMessageWithID(m_state.messages(), id);
    if (!live || activeAudioImportIDs.contains(id) || !live->audioImportTransaction() ||
        !hasRecoverableImportMedia(*live))
        co_return;

    const QString filename = live->audioImportTransaction()->ownedMedia->filename;
    // A name with a separator, such as "../a.wav", would lead the joined path out of the import
    // folder.
    if (!PathParts::isBareFileName(filename))
        co_return;
    const std::optional<QString> folder = m_services.library.storageDirectory(MessageSourceType::imported);
    if (!folder)
        co_return;
    const QString stagedPath = *folder + u'/' + filename;
    if (!AudioImportFlowSupport::isOwnedImportedAudio(stagedPath, m_services.library, *m_trackFileOps))
        co_return;

    // Copies taken before the first change; the branch for a failed save puts back these values.
    const std::optional<AudioImportTransactionReceipt> keptTransaction = live->audioImportTransaction();
    const QString keptText = live->text();
    const QString keptRawText = live->rawText();
    const std::optional<QString> keptAudio = live->audioFileURLString();
    const std::optional<TranscriptAudioRemovalReason> keptRemovalReason = live->audioRemovalReason();

    const double now = m_services.clock.nowSeconds();
    AudioImportTransactionReceipt retried = *keptTransaction;
    // Going from 1 to 2 makes whatever is left of an earlier run stale, because its generation no
    // longer matches the receipt.
    retried.generation += 1;
    retried.revision += 1;
    retried.stage = AudioImportStage::staged;
    retried.stageStartedAt = now;
    retried.lastHeartbeatAt = now;
    retried.failureReason = std::nullopt;
    retried.errorDescription = std::nullopt;
    live->setAudioImportTransaction(retried);
    const QUrl stagedURL = QUrl::fromLocalFile(stagedPath);
    setAudioFileURL(*live, stagedURL, false, m_services.clock);
    live->setText(StatusTexts::kTranscribing.text());
    live->setRawText(StatusTexts::kTranscribing.text());

    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    // A second retry made while this save was awaited owns the import now.
    if (!self || live->audioImportTransaction() != std::optional(retried))
        co_return;
    if (!saved) {
        live->setAudioImportTransaction(keptTransaction);
        live->setText(keptText);
        live->setRawText(keptRawText);
        // The stored reference and the removal reason are set after this call, so that the kept
        // values win over whatever it writes.
        setAudioFileURL(*live, std::nullopt, false, m_services.clock);
        live->setAudioFileURLString(keptAudio);
        live->setAudioRemovalReason(keptRemovalReason);
        co_return;
    }

    // Registered only once the new generation is saved; a failed save therefore has no run to end.
    if (!beginAudioImport(id, retried.generation))
        co_return;
    // The copy has lain on disk since the earlier run, so it is verified against the receipt
    // before use.
    QCoro::Task<void> transcribing = transcribeImportedAudio(id, retried.generation, stagedURL, true);
    co_await std::move(transcribing);
    if (!self)
        co_return;
    // Follows success and recorded failure alike, since the transcription reports through the note
    // and simply returns.
    endAudioImport(id);
    forgetAudioImportStop(id);
}
