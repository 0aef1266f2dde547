// The app-wide state's side of the transcription dispatch: admission of a
// note under the transcription gate, the readiness refusal, the wait for a
// loading model and the hand-over to the active backend's engine. GUI thread
// only; the one-at-a-time guarantee is the gate's.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "state/TranscriptionModelLoadError.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/status/StatusTexts.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// A waiting run notices a finished or failed load at its next poll. A load that ends 10 ms into a
// pause is seen about 40 ms later.
constexpr auto kModelLoadPollInterval = std::chrono::milliseconds(50);
// Fixed and unlocalised: recovery and the placeholder rules know it as it is.
const QString kLoadingModelText = u"Loading model..."_s;

// An audio import whose receipt has not reached an end yet.
bool isInFlightImportStage(AudioImportStage stage) {
    // Every stage is listed and there is no default, so a compiler that warns about unhandled
    // enumerators can point here when a stage is added. The ended stages break out to the false
    // below.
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

// Two empty ids count as equal, so a run without a note matches an empty marker. An empty id never
// matches a set one.
bool sameID(const std::optional<QUuid>& marker, const std::optional<QUuid>& id) {
    return marker == id;
}

} // namespace

// Classifies a stored note by looking its id up among the voice typing sessions. That lookup comes
// first, so a recorded note that belongs to a session counts as voice typing, not as a recording.
TranscriptionGateOperation DispatchState::transcriptionGateOperation(const Message& note) const {
    if (m_state.voiceTyping().voiceTypingSessionByMessageID.contains(note.id()))
        return TranscriptionGateOperation::voiceTyping;
    if (note.sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}

// Here the caller supplies the session, so no state is read and the note may be null. A null note
// without a session counts as a file transcription.
TranscriptionGateOperation DispatchState::transcriptionGateOperation(const Message* note,
                                                                    const std::optional<QUuid>& voiceTypingSessionID) {
    if (voiceTypingSessionID)
        return TranscriptionGateOperation::voiceTyping;
    if (note && note->sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}

// Runs the transcription as the body handed to the gate. The kind of operation also selects how
// long the run may wait for admission. The note is shared and the other arguments are copied into
// the body, so they outlive the wait.
QCoro::Task<void> DispatchState::transcribeMessage(std::shared_ptr<Message> note,
                                                  std::optional<QUuid> voiceTypingSessionID, QUrl audioFile,
                                                  bool skipReadinessRefusal, std::stop_token stop) {
    const TranscriptionGateOperation operation = transcriptionGateOperation(note.get(), voiceTypingSessionID);
    QPointer<VirevidState> self(&m_state);
    // A plain lambda, not a coroutine: it passes its captures by value to runGatedTranscription
    // and returns that task. The running coroutine therefore keeps its own copies and doesn't
    // depend on the lambda staying alive.
    auto body = [self, note, voiceTypingSessionID, audioFile, skipReadinessRefusal, stop]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return self->dispatch().runGatedTranscription(note, voiceTypingSessionID, audioFile, skipReadinessRefusal, stop);
    };
    QCoro::Task<void> gated = m_state.transcriptionGate.acquireTranscriptionGate(
        operation, transcriptionGateWaitTimeoutSeconds(operation), std::move(body), stop);
    co_await std::move(gated);
}

QCoro::Task<void> DispatchState::runGatedTranscription(std::shared_ptr<Message> note,
                                                      std::optional<QUuid> voiceTypingSessionID, QUrl audioFile,
                                                      bool skipReadinessRefusal, std::stop_token stop) {
    if (note) {
        // The note may have been recycled while the run waited for the gate, so it is checked
        // again here. This exit and the two below come before any run marker is set, which is why
        // they can return without endGatedTranscription.
        if (!m_state.isMessageLive(note->id())) {
            logLine(u"Skipping transcription because its message is in the Recycle Bin"_s);
            co_return;
        }
        if (isVideoSource(*note) && m_state.mediaImport().cancelledVideoImportIDs.contains(note->id()))
            co_return;
    }
    if (voiceTypingSessionID && !isLiveVoiceTypingSession(*voiceTypingSessionID)) {
        logLine(u"Voice Typing session expired before acquiring transcription gate; keeping audio without running "
                u"stale inference"_s);
        co_return;
    }

    // Both markers may still name an earlier note, so they are cleared before this one becomes
    // current.
    m_state.setFinalTextReadyMessageID(std::nullopt);
    m_state.setCompletedStreamingPreviewMessageID(std::nullopt);
    // The steps below get no note parameter; they read the current note from the state. It is null
    // for a run without a note.
    m_state.setCurrentTranscribingMessage(note);

    // Cleared first, so the run carries a generation only if the test below sets one.
    m_state.mediaImport().currentAudioImportGeneration.reset();
    if (note) {
        const std::optional<AudioImportTransactionReceipt>& receipt = note->audioImportTransaction();
        const auto active = m_state.mediaImport().activeAudioImportGenerations.constFind(note->id());
        // The receipt must be in flight and belong to the import that is active for this note. If
        // the receipt says generation A while the map holds B, or holds nothing, the run stays
        // without a generation. The comparison with cend must come before the dereference.
        if (receipt && isInFlightImportStage(receipt->stage) && active != m_state.mediaImport().activeAudioImportGenerations.cend() &&
            *active == receipt->generation)
            m_state.mediaImport().currentAudioImportGeneration = receipt->generation;
    }
    m_state.voiceTyping().voiceTypingBackendOwnership.sessionID = voiceTypingSessionID;
    if (voiceTypingSessionID)
        m_services.voiceTypingDiagnostics.recordStage(*voiceTypingSessionID, VoiceTypingStage::gateAcquired,
                                                      u"started"_s, std::nullopt, std::nullopt);

    QPointer<VirevidState> self(&m_state);
    // Holds the error so that the markers are cleared after a failure just as after a success; it
    // is rethrown at the end for the gate's caller.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> transcribing = transcribeAudio(audioFile, skipReadinessRefusal, stop);
        co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The state may have been destroyed during the await. m_state would then dangle, so only
    // locals are touched from here on.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // A run that threw, cancellation included, records no completed backend stage.
    if (!failure && voiceTypingSessionID)
        m_services.voiceTypingDiagnostics.recordStage(*voiceTypingSessionID, VoiceTypingStage::backendCompleted,
                                                      u"started"_s, std::nullopt, std::nullopt);
    endGatedTranscription(note, voiceTypingSessionID);
    if (failure)
        std::rethrow_exception(failure);
}

// Clears a marker only while it still names this run. If the current note has become B by the time
// the run for A ends, B's marker stays. Notes are compared by id, so a different object for the
// same note matches too.
void DispatchState::endGatedTranscription(const std::shared_ptr<Message>& note,
                                         const std::optional<QUuid>& voiceTypingSessionID) {
    if (sameID(m_state.voiceTyping().voiceTypingBackendOwnership.sessionID, voiceTypingSessionID))
        m_state.voiceTyping().voiceTypingBackendOwnership.sessionID.reset();
    const std::optional<QUuid> noteID = note ? std::optional<QUuid>(note->id()) : std::nullopt;
    const std::optional<QUuid> transcribingID =
        m_state.currentTranscribingMessage() ? std::optional<QUuid>(m_state.currentTranscribingMessage()->id()) : std::nullopt;
    if (sameID(transcribingID, noteID))
        m_state.setCurrentTranscribingMessage(nullptr);
    if (sameID(m_state.finalTextReadyMessageID(), noteID))
        m_state.setFinalTextReadyMessageID(std::nullopt);
    if (sameID(m_state.completedStreamingPreviewMessageID(), noteID))
        m_state.setCompletedStreamingPreviewMessageID(std::nullopt);
    // Cleared without comparison, unlike the markers above, since a generation alone doesn't say
    // which note it belongs to.
    m_state.mediaImport().currentAudioImportGeneration.reset();
}

// Goes from readiness through the model wait and the route decision to the engine. A normal return
// doesn't prove that a transcript exists: a recycled note, a refusal and a declined route return
// normally too. Load failures and cancellation during the wait arrive as exceptions.
QCoro::Task<void> DispatchState::transcribeAudio(QUrl audioFile, bool skipReadinessRefusal, std::stop_token stop) {
    QPointer<VirevidState> self(&m_state);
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
        if (!m_state.canTranscribe() && !skipReadinessRefusal) {
            // Left as an optional here: an unrecognised backend name is not the system speech
            // backend, so it takes the first branch.
            const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());
            if (backend != ASRBackend::appleSpeechTranscriber) {
                // Only a settled state is refused. With a load error, or with a model loaded while
                // transcribing is still not allowed, waiting would change nothing. With neither,
                // the load is still under way and the run falls through to waitForModelLoad.
                if (m_state.modelLoadError() || m_state.isModelLoaded()) {
                    refuseBackendNotReady();
                    clearBypass();
                    co_return;
                }
            } else if (!isAppleSpeechLiveSessionForTranscribingNote()) {
                // Probes anew instead of relying on the stored capability, and the handler decides
                // with that fresh snapshot. True means the run was refused and ends here; false
                // lets it go on. A live session for this very note skips the probe.
                QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> reprobing = m_state.systemSpeech().reprobeAppleSpeechAtStop();
                std::optional<AppleSpeechCapabilitySnapshot> snapshot = co_await std::move(reprobing);
                if (!self)
                    co_return;
                QCoro::Task<bool> deciding =
                    m_state.systemSpeech().handleAppleSpeechNotReady(audioFile, std::move(snapshot), u"stop_reprobe"_s, true);
                const bool refused = co_await std::move(deciding);
                if (!self)
                    co_return;
                if (refused) {
                    clearBypass();
                    co_return;
                }
            }
        }

        // waitForModelLoad returns normally only after it has seen the model loaded; every other
        // outcome leaves by exception and skips the routing.
        if (!m_state.isModelLoaded()) {
            QCoro::Task<void> waiting = waitForModelLoad(stop);
            co_await std::move(waiting);
            if (!self)
                co_return;
        }

        QCoro::Task<bool> routing = m_state.systemSpeech().decideASRRoute();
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
        // Works through the captured guard, so it is also valid when the exception arrives after
        // the state is gone.
        clearBypass();
        throw;
    }
    clearBypass();
}

// Polls until the model is loaded, the load fails or the run is no longer wanted. Success returns
// from inside the try, so everything after the catch is failure handling and always has an
// exception in hand.
QCoro::Task<void> DispatchState::waitForModelLoad(std::stop_token stop) {
    QPointer<VirevidState> self(&m_state);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> showing = showWaitingForModel();
        co_await std::move(showing);
        if (!self)
            throw CancelledError();
        for (;;) {
            const bool wanted = isTranscriptionStillWanted();
            // Tested before the loaded check, so a run stopped during the same interval in which
            // the model became ready still ends as cancelled. Recycling the note has the same
            // effect as a stop request.
            if (stop.stop_requested() || !wanted)
                throw CancelledError();
            if (m_state.isModelLoaded()) {
                QCoro::Task<void> proceeding = showModelLoadedProceeding();
                co_await std::move(proceeding);
                if (!self)
                    throw CancelledError();
                co_return;
            }
            // An empty error text is no failure yet; a load that failed
            // always says why.
            if (m_state.modelLoadError() && !m_state.modelLoadError()->isEmpty())
                throw TranscriptionModelLoadError(*m_state.modelLoadError());
            QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kModelLoadPollInterval, stop);
            co_await std::move(sleeping);
            if (!self)
                throw CancelledError();
            if (stop.stop_requested())
                throw CancelledError();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the state there is no progress, flag or note left to reset.
    if (!self)
        std::rethrow_exception(failure);

    // An exception_ptr doesn't reveal its type, so it is rethrown locally just to tell a
    // cancellation from a real failure.
    bool cancelled = false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (...) {
    }
    // A load error marks the note failed with its detail; a stop leaves it unmarked, and so does a
    // note that is no longer live. This must come before the current note is cleared below,
    // because the id is read from it.
    if (!cancelled && m_state.currentTranscribingMessage() && m_state.isMessageLive(m_state.currentTranscribingMessage()->id()))
        markTranscriptionFailed(m_state.currentTranscribingMessage()->id(), failureDetailForError(failure), true);
    resetTranscriptionProgress();
    m_state.setTranscribing(false);
    m_state.setShowPercentage(false);
    // Readiness follows the model: after a stop with the model loaded, the next transcription is
    // allowed at once; after a failed load it stays off.
    m_state.setCanTranscribe(m_state.isModelLoaded());
    // endGatedTranscription later finds this marker empty, which doesn't match a real note's id,
    // and leaves it alone.
    m_state.setCurrentTranscribingMessage(nullptr);
    m_services.floatingRecorder.hide();
    m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<void> DispatchState::showWaitingForModel() {
    logLine(u"Waiting for model to load before starting transcription..."_s);
    QCoro::Task<void> showing = showModelWaitText(kLoadingModelText);
    co_await std::move(showing);
}

QCoro::Task<void> DispatchState::showModelLoadedProceeding() {
    logLine(u"Model loaded, proceeding with transcription"_s);
    QCoro::Task<void> showing = showModelWaitText(StatusTexts::kTranscribing.text());
    co_await std::move(showing);
}

QCoro::Task<void> DispatchState::showModelWaitText(QString text) {
    if (!m_state.currentTranscribingMessage())
        co_return;
    // The note is looked up again by id among the live messages, so a recycled or removed note
    // gets no status text and triggers no save.
    if (const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id())) {
        note->setText(text);
        // Nothing reads the outcome: the text only says where the run is.
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
    }
}

QCoro::Task<void> DispatchState::dispatchToEngine(QUrl audioFile, bool skipReadinessRefusal) {
    QPointer<VirevidState> self(&m_state);
    // A function rather than a stored value: the backend is read again after the await below, so a
    // switch made while the not-ready case was handled takes effect in this run. An unrecognised
    // name falls back to Parakeet.
    const auto currentBackend = [this] { return asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet); };
    try {
        // Judges by the stored capability, without a new probe. It also covers runs that skipped
        // the earlier refusal, and for those the last argument is false instead of true.
        if (currentBackend() == ASRBackend::appleSpeechTranscriber && !m_state.systemSpeech().appleSpeechCapabilityStorage.isReady()) {
            QCoro::Task<bool> deciding = m_state.systemSpeech().handleAppleSpeechNotReady(audioFile, m_state.systemSpeech().appleSpeechCapabilityStorage,
                                                                   u"route_probe"_s, !skipReadinessRefusal);
            const bool refused = co_await std::move(deciding);
            if (!self)
                co_return;
            if (refused) {
                m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
                co_return;
            }
        }
        // Each case has its own braces because each declares a task, and a jump to a later label
        // may not cross an initialised local.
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
            // Taken before the run, since the current note may be cleared or replaced during the
            // await and the follow-up must still refer to the one transcribed.
            const std::optional<QUuid> messageID = m_state.currentTranscribingMessage()
                                                       ? std::optional<QUuid>(m_state.currentTranscribingMessage()->id())
                                                       : std::nullopt;
            QCoro::Task<void> running = m_state.systemSpeech().transcribeWithAppleSpeech(audioFile);
            co_await std::move(running);
            if (!self)
                co_return;
            QCoro::Task<void> finishing = finishAppleSpeechFileRun(messageID);
            co_await std::move(finishing);
            break;
        }
        case ASRBackend::virevid: {
            QCoro::Task<void> running = m_state.engineRuns().transcribeWithVirevid(audioFile);
            co_await std::move(running);
            break;
        }
        }
    } catch (...) {
        // Goes through the guard, because the engine may have failed after the state was
        // destroyed.
        if (self)
            self->systemSpeech().appleSpeechStatusBypassLocale.reset();
        throw;
    }
    if (self)
        m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
}

QCoro::Task<void> DispatchState::finishAppleSpeechFileRun(std::optional<QUuid> messageID) {
    // A run without a result earns no follow-up: the backend isn't marked ready, no locale use is
    // recorded and the parked fallback stays. The flag is read again after each call below, so a
    // call that clears it stops the remaining steps.
    if (!m_state.systemSpeech().appleSpeechLastRunProducedResult)
        co_return;
    // A finished run proves the backend usable, so a stored capability that still says otherwise
    // is corrected. Both the locale and the requested identifier are needed for that.
    if (m_state.systemSpeech().appleSpeechLastRunLocale && m_state.systemSpeech().appleSpeechLastRunRequestedIdentifier && !m_state.systemSpeech().appleSpeechCapabilityStorage.isReady()) {
        m_state.systemSpeech().markAppleSpeechReadyAfterRun(*m_state.systemSpeech().appleSpeechLastRunLocale, *m_state.systemSpeech().appleSpeechLastRunRequestedIdentifier);
        if (!m_state.systemSpeech().appleSpeechLastRunProducedResult)
            co_return;
    }
    if (m_state.systemSpeech().appleSpeechLastRunLocale && m_state.systemSpeech().appleSpeechCapabilityService) {
        m_state.systemSpeech().appleSpeechCapabilityService->recordLocaleUse(*m_state.systemSpeech().appleSpeechLastRunLocale);
        if (!m_state.systemSpeech().appleSpeechLastRunProducedResult)
            co_return;
    }
    // The set is changed in a copy and handed back through the setter. The contains test avoids
    // calling the setter when this note has no suggestion to remove.
    if (messageID && m_state.appleSpeechRestartSuggestedMessageIDs().contains(*messageID)) {
        QSet<QUuid> ids = m_state.appleSpeechRestartSuggestedMessageIDs();
        ids.remove(*messageID);
        m_state.setAppleSpeechRestartSuggestedMessageIDs(std::move(ids));
    }
    // Comes last, so the fallback is let go only after a run whose result still stands.
    QCoro::Task<void> releasing = m_state.systemSpeech().releaseParkedParakeetFallbackContext(u"apple_speech_transcription_succeeded"_s);
    co_await std::move(releasing);
}

// --- The engine runs of the other local backends -------------------------------------

QCoro::Task<void> DispatchState::runParakeetTranscription(QUrl audioFile) {
    // The url is a by-value parameter, so it lives in this coroutine's frame until the engine is
    // done. Errors pass through unchanged to dispatchToEngine, which drops the status bypass and
    // rethrows; the two runs below work the same way.
    QCoro::Task<void> transcribing = m_state.engineRuns().transcribeWithParakeet(audioFile);
    co_await std::move(transcribing);
}

QCoro::Task<void> DispatchState::runSenseVoiceTranscription(QUrl audioFile) {
    QCoro::Task<void> transcribing = m_state.engineRuns().transcribeWithSenseVoice(audioFile);
    co_await std::move(transcribing);
}

QCoro::Task<void> DispatchState::runQwen3ASRTranscription(QUrl audioFile) {
    QCoro::Task<void> transcribing = m_state.engineRuns().transcribeWithQwen3ASR(audioFile);
    co_await std::move(transcribing);
}
