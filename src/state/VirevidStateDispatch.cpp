// The app-wide state's side of the transcription dispatch: admission of a
// note under the transcription gate, the readiness refusal, the wait for a
// loading model and the hand-over to the active backend's engine. GUI thread
// only; the one-at-a-time guarantee is the gate's.
#include "state/VirevidState.h"

#include "state/TranscriptionModelLoadError.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/status/StatusTexts.h"
#include "recognition/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/engines/EngineRunsState.h"

#include <QCoro/QCoroTask>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sets how often waitForModelLoad looks at the load flags, and so roughly how late it notices a
// finished or failed load.
constexpr auto kModelLoadPollInterval = std::chrono::milliseconds(50);
// Fixed and unlocalised: recovery and the placeholder rules know it as it is.
const QString kLoadingModelText = u"Loading model..."_s;

// An audio import whose receipt has not reached an end yet.
bool isInFlightImportStage(AudioImportStage stage) {
    // There is no default label, so a stage added later counts as ended until it is listed above.
    switch (stage) {
    case AudioImportStage::downloading:
    case AudioImportStage::staging:
    case AudioImportStage::staged:
    case AudioImportStage::waitingForModel:
    case AudioImportStage::transcribing:
        return true;
    case AudioImportStage::completed:
    case AudioImportStage::noSpeech:
    case AudioImportStage::recoverableInterrupted:
    case AudioImportStage::failed:
    case AudioImportStage::cancelled:
        break;
    }
    return false;
}

// Two empty values are equal here, so a run without a note matches an unset marker.
// endGatedTranscription relies on this only to clear what is already clear.
bool sameID(const std::optional<QUuid>& marker, const std::optional<QUuid>& id) {
    return marker == id;
}

} // namespace

TranscriptionGateOperation VirevidState::transcriptionGateOperation(const Message& note) const {
    // The session lookup comes first: a recorded note that belongs to a voice typing session is
    // gated as voice typing, not as a recording.
    if (voiceTypingSessionByMessageID.contains(note.id()))
        return TranscriptionGateOperation::voiceTyping;
    if (note.sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}

TranscriptionGateOperation VirevidState::transcriptionGateOperation(const Message* note,
                                                                    const std::optional<QUuid>& voiceTypingSessionID) {
    // Decides from the session it is given instead of looking one up. A null note without a
    // session counts as a file transcription.
    if (voiceTypingSessionID)
        return TranscriptionGateOperation::voiceTyping;
    if (note && note->sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}

// Entry point for a run: it picks the kind of operation, which also sets how long to wait at the
// gate, and hands the real work over as a body to be started on admission. Errors from the gate or
// the body reach the caller through the co_await.
QCoro::Task<void> VirevidState::transcribeMessage(std::shared_ptr<Message> note,
                                                  std::optional<QUuid> voiceTypingSessionID, QUrl audioFile,
                                                  bool skipReadinessRefusal, std::stop_token stop) {
    const TranscriptionGateOperation operation = transcriptionGateOperation(note.get(), voiceTypingSessionID);
    QPointer<VirevidState> self(this);
    // The lambda is not a coroutine itself. It returns the task of runGatedTranscription, which
    // takes its arguments by value, so the run does not depend on the captures once it has
    // started. The state may be gone by the time the gate lets the body in, and that is reported
    // as a cancellation.
    auto body = [self, note, voiceTypingSessionID, audioFile, skipReadinessRefusal, stop]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return self->runGatedTranscription(note, voiceTypingSessionID, audioFile, skipReadinessRefusal, stop);
    };
    QCoro::Task<void> gated = transcriptionGate.acquireTranscriptionGate(
        operation, transcriptionGateWaitTimeoutSeconds(operation), std::move(body), stop);
    co_await std::move(gated);
}

QCoro::Task<void> VirevidState::runGatedTranscription(std::shared_ptr<Message> note,
                                                      std::optional<QUuid> voiceTypingSessionID, QUrl audioFile,
                                                      bool skipReadinessRefusal, std::stop_token stop) {
    // The wait at the gate can be long, so the request is checked again: the note may have been
    // recycled, its video import cancelled or its voice typing session ended. These exits come
    // before any marker is set, so there is nothing to undo, and they return normally because
    // nothing has failed.
    if (note) {
        if (!isMessageLive(note->id())) {
            logLine(u"Skipping transcription because its message is in the Recycle Bin"_s);
            co_return;
        }
        if (isVideoSource(*note) && cancelledVideoImportIDs.contains(note->id()))
            co_return;
    }
    if (voiceTypingSessionID && !isLiveVoiceTypingSession(*voiceTypingSessionID)) {
        logLine(u"Voice Typing session expired before acquiring transcription gate; keeping audio without running "
                u"stale inference"_s);
        co_return;
    }

    // Markers of an earlier run are dropped before the new note becomes the current one, so its
    // bubble does not start with a finished preview.
    setFinalTextReadyMessageID(std::nullopt);
    setCompletedStreamingPreviewMessageID(std::nullopt);
    setCurrentTranscribingMessage(note);

    currentAudioImportGeneration.reset();
    // The generation is adopted only if the receipt is still in flight and matches the one
    // registered as active for this note. A receipt from a superseded import leaves it unset.
    if (note) {
        const std::optional<AudioImportTransactionReceipt>& receipt = note->audioImportTransaction();
        const auto active = activeAudioImportGenerations.constFind(note->id());
        if (receipt && isInFlightImportStage(receipt->stage) && active != activeAudioImportGenerations.cend() &&
            *active == receipt->generation)
            currentAudioImportGeneration = receipt->generation;
    }
    voiceTypingBackendOwnership.sessionID = voiceTypingSessionID;
    if (voiceTypingSessionID)
        m_services.voiceTypingDiagnostics.recordStage(*voiceTypingSessionID, VoiceTypingStage::gateAcquired,
                                                      u"started"_s, std::nullopt, std::nullopt);

    QPointer<VirevidState> self(this);
    // The error is held back so that success and failure go through the same clean-up, and is then
    // thrown on to the gate's caller.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> transcribing = transcribeAudio(audioFile, skipReadinessRefusal, stop);
        co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the state gone its members must not be touched; all that is left is to pass the error
    // on.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure && voiceTypingSessionID)
        m_services.voiceTypingDiagnostics.recordStage(*voiceTypingSessionID, VoiceTypingStage::backendCompleted,
                                                      u"started"_s, std::nullopt, std::nullopt);
    endGatedTranscription(note, voiceTypingSessionID);
    if (failure)
        std::rethrow_exception(failure);
}

void VirevidState::endGatedTranscription(const std::shared_ptr<Message>& note,
                                         const std::optional<QUuid>& voiceTypingSessionID) {
    // Each marker is cleared only if it still belongs to this run. If note B has become the
    // current one while A was finishing, A's clean-up finds B's id and leaves it in place.
    if (sameID(voiceTypingBackendOwnership.sessionID, voiceTypingSessionID))
        voiceTypingBackendOwnership.sessionID.reset();
    const std::optional<QUuid> noteID = note ? std::optional<QUuid>(note->id()) : std::nullopt;
    const std::optional<QUuid> transcribingID =
        m_currentTranscribingMessage ? std::optional<QUuid>(m_currentTranscribingMessage->id()) : std::nullopt;
    if (sameID(transcribingID, noteID))
        setCurrentTranscribingMessage(nullptr);
    if (sameID(m_finalTextReadyMessageID, noteID))
        setFinalTextReadyMessageID(std::nullopt);
    if (sameID(m_completedStreamingPreviewMessageID, noteID))
        setCompletedStreamingPreviewMessageID(std::nullopt);
    currentAudioImportGeneration.reset();
}

// Runs in a fixed order: refuse if not ready, wait for a loading model, decide the route, then
// hand over to the engine. A refusal or a rejected route returns normally, while load errors and
// cancellation are thrown. The state is checked after each wait, and where it has gone there is no
// bypass left to clear.
QCoro::Task<void> VirevidState::transcribeAudio(QUrl audioFile, bool skipReadinessRefusal, std::stop_token stop) {
    QPointer<VirevidState> self(this);
    // Every way out, the failing ones included, drops the status bypass the
    // system speech backend may have set for this run.
    const auto clearBypass = [self] {
        if (self)
            self->systemSpeech().appleSpeechStatusBypassLocale.reset();
    };

    logLine(u"Starting transcription for: "_s + audioFile.fileName());
    if (!isTranscriptionStillWanted()) {
        logLine(u"Skipping transcription because its message was recycled"_s);
        clearBypass();
        co_return;
    }

    try {
        if (!m_canTranscribe && !skipReadinessRefusal) {
            const std::optional<ASRBackend> backend = asrBackendFromRaw(activeBackend());
            if (backend != ASRBackend::appleSpeechTranscriber) {
                // Not being able to transcribe is refused only when the load has ended, by an
                // error or with a loaded model that cannot be used. With neither set, the model is
                // still loading, and the run goes on to the wait further down.
                if (m_modelLoadError || m_isModelLoaded) {
                    refuseBackendNotReady();
                    clearBypass();
                    co_return;
                }
            } else if (!isAppleSpeechLiveSessionForTranscribingNote()) {
                // The stored capability may be out of date, so this backend is probed afresh
                // before anything is refused. The handler then decides: true means the run is
                // over, false lets it continue. A live session for this note skips the whole
                // check.
                QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> reprobing = systemSpeech().reprobeAppleSpeechAtStop();
                std::optional<AppleSpeechCapabilitySnapshot> snapshot = co_await std::move(reprobing);
                if (!self)
                    co_return;
                QCoro::Task<bool> deciding =
                    systemSpeech().handleAppleSpeechNotReady(audioFile, std::move(snapshot), u"stop_reprobe"_s, true);
                const bool refused = co_await std::move(deciding);
                if (!self)
                    co_return;
                if (refused) {
                    clearBypass();
                    co_return;
                }
            }
        }

        // Read after the readiness step, whose waits give the load time to finish or the backend
        // time to change.
        if (!m_isModelLoaded) {
            QCoro::Task<void> waiting = waitForModelLoad(stop);
            co_await std::move(waiting);
            if (!self)
                co_return;
        }

        // The route is decided once the model is in place. A false result ends the run without an
        // error.
        QCoro::Task<bool> routing = systemSpeech().decideASRRoute();
        const bool routed = co_await std::move(routing);
        if (!self)
            co_return;
        if (!routed) {
            clearBypass();
            co_return;
        }
        QCoro::Task<void> dispatching = dispatchToEngine(audioFile, skipReadinessRefusal);
        co_await std::move(dispatching);
    } catch (...) {
        clearBypass();
        throw;
    }
    clearBypass();
}

// Returns normally only when the model is loaded. Cancellation, an unwanted note and a failed load
// all leave by exception, after the app-wide transcription state has been reset.
QCoro::Task<void> VirevidState::waitForModelLoad(std::stop_token stop) {
    QPointer<VirevidState> self(this);
    showWaitingForModel();
    std::exception_ptr failure;
    try {
        for (;;) {
            // Cancellation is tested ahead of the loaded flag, so a run that was stopped just as
            // the model became ready does not proceed.
            const bool wanted = isTranscriptionStillWanted();
            if (stop.stop_requested() || !wanted)
                throw CancelledError();
            if (m_isModelLoaded) {
                showModelLoadedProceeding();
                co_return;
            }
            // An empty error text is no failure yet; a load that failed
            // always says why.
            if (m_modelLoadError && !m_modelLoadError->isEmpty())
                throw TranscriptionModelLoadError(*m_modelLoadError);
            QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kModelLoadPollInterval, stop);
            co_await std::move(sleeping);
            // The state is tested before its members are read again. The throw lands in the catch
            // below, which only stores it, and is passed on from there without touching the state.
            if (!self)
                throw CancelledError();
            if (stop.stop_requested())
                throw CancelledError();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        std::rethrow_exception(failure);

    bool cancelled = false;
    // An exception_ptr cannot be inspected directly, so it is thrown once more to learn its type.
    // Anything but a cancellation falls into the empty handler and leaves the flag false.
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (...) {
    }
    // Has to come before the current note is cleared below, since the id is taken from it. A
    // cancelled wait is not marked as a failure, and a note that is no longer live is left as it
    // is.
    if (!cancelled && m_currentTranscribingMessage && isMessageLive(m_currentTranscribingMessage->id()))
        markTranscriptionFailed(m_currentTranscribingMessage->id(), failureDetailForError(failure), true);
    resetTranscriptionProgress();
    setTranscribing(false);
    setShowPercentage(false);
    // Follows the model, not the outcome of this run: if the wait was cancelled but the model has
    // loaded meanwhile, the next transcription is allowed.
    setCanTranscribe(m_isModelLoaded);
    setCurrentTranscribingMessage(nullptr);
    m_services.floatingRecorder.hide();
    systemSpeech().appleSpeechStatusBypassLocale.reset();
    std::rethrow_exception(failure);
}

void VirevidState::showWaitingForModel() {
    logLine(u"Waiting for model to load before starting transcription..."_s);
    if (!m_currentTranscribingMessage)
        return;
    // The note is looked up again by id among the live ones, so a note recycled during the run is
    // not written to. The text is saved at once, which lets it be recognised after a restart.
    if (const std::shared_ptr<Message> note = liveMessageWithID(m_messages, m_currentTranscribingMessage->id())) {
        note->setText(kLoadingModelText);
        library().saveMessages();
    }
}

void VirevidState::showModelLoadedProceeding() {
    logLine(u"Model loaded, proceeding with transcription"_s);
    if (!m_currentTranscribingMessage)
        return;
    // Replaces the loading placeholder under the same rule, so the note does not go on saying that
    // a model is loading while its audio is being transcribed.
    if (const std::shared_ptr<Message> note = liveMessageWithID(m_messages, m_currentTranscribingMessage->id())) {
        note->setText(StatusTexts::kTranscribing.text());
        library().saveMessages();
    }
}

QCoro::Task<void> VirevidState::dispatchToEngine(QUrl audioFile, bool skipReadinessRefusal) {
    QPointer<VirevidState> self(this);
    // Reads the active backend on each call, because the handler below may wait and the backend
    // can change in that time. An identifier that is not recognised runs Parakeet. It captures
    // this, so call it only while the state is known to exist.
    const auto currentBackend = [this] { return asrBackendFromRaw(activeBackend()).value_or(ASRBackend::parakeet); };
    try {
        // A second check close to the run, as the capability can be lost while the model or the
        // route was waited for. If the handler does not refuse, the switch below goes by whatever
        // backend is active then.
        if (currentBackend() == ASRBackend::appleSpeechTranscriber && !systemSpeech().appleSpeechCapabilityStorage.isReady()) {
            QCoro::Task<bool> deciding = systemSpeech().handleAppleSpeechNotReady(audioFile, systemSpeech().appleSpeechCapabilityStorage,
                                                                   u"route_probe"_s, !skipReadinessRefusal);
            const bool refused = co_await std::move(deciding);
            if (!self)
                co_return;
            if (refused) {
                systemSpeech().appleSpeechStatusBypassLocale.reset();
                co_return;
            }
        }
        switch (currentBackend()) {
        case ASRBackend::parakeet: {
            QCoro::Task<void> running = runParakeetTranscription(audioFile);
            co_await std::move(running);
            break;
        }
        case ASRBackend::senseVoice: {
            QCoro::Task<void> running = runSenseVoiceTranscription(audioFile);
            co_await std::move(running);
            break;
        }
        case ASRBackend::qwen3Asr17BMLX8Bit: {
            QCoro::Task<void> running = runQwen3ASRTranscription(audioFile);
            co_await std::move(running);
            break;
        }
        case ASRBackend::appleSpeechTranscriber: {
            // Taken before the run, because the current note may have been cleared or replaced by
            // the time it ends, and the finishing step needs the note it was started for.
            const std::optional<QUuid> messageID = m_currentTranscribingMessage
                                                       ? std::optional<QUuid>(m_currentTranscribingMessage->id())
                                                       : std::nullopt;
            QCoro::Task<void> running = systemSpeech().transcribeWithAppleSpeech(audioFile);
            co_await std::move(running);
            if (!self)
                co_return;
            // Follows in the same dispatch, so the gate is still held while the result is booked.
            QCoro::Task<void> finishing = finishAppleSpeechFileRun(messageID);
            co_await std::move(finishing);
            break;
        }
        case ASRBackend::virevid: {
            QCoro::Task<void> running = engineRuns().transcribeWithVirevid(audioFile);
            co_await std::move(running);
            break;
        }
        }
    } catch (...) {
        // Reached through self, since the exception may arrive after the state was destroyed.
        if (self)
            self->systemSpeech().appleSpeechStatusBypassLocale.reset();
        throw;
    }
    if (self)
        systemSpeech().appleSpeechStatusBypassLocale.reset();
}

// Books a successful run: the capability is marked ready, the use of the locale recorded, the
// restart offer withdrawn and the parked Parakeet context released. The result flag is read again
// after the first two steps, and the rest is skipped as soon as it has been cleared.
QCoro::Task<void> VirevidState::finishAppleSpeechFileRun(std::optional<QUuid> messageID) {
    if (!systemSpeech().appleSpeechLastRunProducedResult)
        co_return;
    // A run that produced text shows that the locale works, so a capability not yet ready is
    // corrected from it without another probe. Both the locale and the requested identifier are
    // needed for that.
    if (systemSpeech().appleSpeechLastRunLocale && systemSpeech().appleSpeechLastRunRequestedIdentifier && !systemSpeech().appleSpeechCapabilityStorage.isReady()) {
        systemSpeech().markAppleSpeechReadyAfterRun(*systemSpeech().appleSpeechLastRunLocale, *systemSpeech().appleSpeechLastRunRequestedIdentifier);
        if (!systemSpeech().appleSpeechLastRunProducedResult)
            co_return;
    }
    if (systemSpeech().appleSpeechLastRunLocale && systemSpeech().appleSpeechCapabilityService) {
        systemSpeech().appleSpeechCapabilityService->recordLocaleUse(*systemSpeech().appleSpeechLastRunLocale);
        if (!systemSpeech().appleSpeechLastRunProducedResult)
            co_return;
    }
    // The set is changed in a copy and handed to the setter, so the change passes through it like
    // any other. Without the membership test the setter would be called after each run.
    if (messageID && m_appleSpeechRestartSuggestedMessageIDs.contains(*messageID)) {
        QSet<QUuid> ids = m_appleSpeechRestartSuggestedMessageIDs;
        ids.remove(*messageID);
        setAppleSpeechRestartSuggestedMessageIDs(std::move(ids));
    }
    // Comes last, when the result is certain: until then the parked context may still be needed as
    // the fallback.
    QCoro::Task<void> releasing = systemSpeech().releaseParkedParakeetFallbackContext(u"apple_speech_transcription_succeeded"_s);
    co_await std::move(releasing);
}

// --- The engine runs of the other local backends -------------------------------------

QCoro::Task<void> VirevidState::runParakeetTranscription(QUrl audioFile) {
    // This wrapper and the two after it add no handling of their own. Errors pass through to
    // dispatchToEngine, which drops the status bypass and throws them on.
    QCoro::Task<void> transcribing = engineRuns().transcribeWithParakeet(audioFile);
    co_await std::move(transcribing);
}

QCoro::Task<void> VirevidState::runSenseVoiceTranscription(QUrl audioFile) {
    QCoro::Task<void> transcribing = engineRuns().transcribeWithSenseVoice(audioFile);
    co_await std::move(transcribing);
}

QCoro::Task<void> VirevidState::runQwen3ASRTranscription(QUrl audioFile) {
    QCoro::Task<void> transcribing = engineRuns().transcribeWithQwen3ASR(audioFile);
    co_await std::move(transcribing);
}
