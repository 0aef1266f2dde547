// The Parakeet run of a note: the loaded engine object taken without
// fighting a model load or a meeting's context rebuild, audio up to 300 s
// decoded in memory and longer (or unmeasurable) audio read from its
// disk-backed copy in bounded chunks, the engine run under the no-progress
// watchdog, and the result through the shared run frame. A context found
// without its models on the way out is dropped and reloaded. GUI thread.
#include "state/engines/EngineRunAudio.h"
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateWatchdog.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "library/record/NoteMediaReferences.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "models/parakeet/ParakeetError.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/dispatch/DispatchState.h"
#include "state/meeting/MeetingState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes one note through the Parakeet engine as a chain of awaited steps: get a context, prepare
// the audio, check it, hand it over, accept the text. The owner may disappear during a wait, so
// the run tests its guarded pointer before touching state again; if it is gone, the only work left
// is removing the temporary audio. Once the gate has been closed, an exit with the owner alive
// ends in finishEngineRun, either directly or through endParakeetRunWithError. That shared end
// receives the audio receipt, the task slot and whether the context was dropped.
const QString kParakeetTag = u"[Parakeet]"_s;
const QString kParakeetBoundedRoute = u"parakeet_bounded_300s_low_energy_chunks"_s;

// The one engine call of the run: the copy when there is one, else the
// samples, which move to the engine so the run keeps no second copy.
QCoro::Task<ParakeetTranscriptionResult> handOverToParakeet(std::shared_ptr<ParakeetContext> context,
                                                            std::optional<NormalizedAudioSourceReceipt> normalized,
                                                            std::shared_ptr<std::vector<float>> samples,
                                                            ParakeetProgressCallback progress, std::stop_token stop) {
    // The receipt is tested first, so the disk copy wins even if samples are present too. Awaiting
    // here, instead of returning the inner task, keeps this frame and its receipt alive until the
    // engine has finished reading.
    if (normalized) {
        QCoro::Task<ParakeetTranscriptionResult> reading =
            context->transcribeNormalized(*normalized, std::nullopt, std::move(progress), stop);
        co_return co_await std::move(reading);
    }
    if (samples && !samples->empty()) {
        QCoro::Task<ParakeetTranscriptionResult> transcribing =
            context->transcribeSamples(std::move(*samples), std::nullopt, {}, stop);
        co_return co_await std::move(transcribing);
    }
    // Reached with neither a receipt nor any samples. In a coroutine this exception is stored in
    // the task and rethrown where the task is awaited, which is why the caller can create the task
    // outside its try block.
    throw ParakeetError::transcriptionFailed(u"audio preparation failed"_s);
}

// The cancellation and failure ends: the progress task ended, a context
// without its models dropped (admission then stays closed for its reload),
// the note's outcome, and the clean-up.
QCoro::Task<void> endParakeetRunWithError(QPointer<VirevidState> self, std::shared_ptr<ParakeetContext> context,
                                          std::optional<NormalizedAudioSourceReceipt> normalized,
                                          std::exception_ptr error) {
    // Used without a check because each caller has just tested the pointer and a QCoro task starts
    // running at the call, before any suspension. After the first wait below, the pointer has to
    // be tested again.
    self->engineRuns().endParakeetProgressTask();
    QCoro::Task<bool> dropping = self->engineRuns().dropParakeetContextIfUnloaded(context);
    const bool dropped = co_await std::move(dropping);
    if (!self) {
        EngineRunsState::removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    // The cancellation branch waits and so needs another owner check, while the failure branch
    // runs straight through to the shared end.
    if (EngineRunsState::isEngineRunCancellation(error)) {
        QCoro::Task<void> cancelling = self->engineRuns().handleEngineRunCancelled(kParakeetTag);
        co_await std::move(cancelling);
        if (!self) {
            EngineRunsState::removeTemporaryNormalizedAudio(normalized);
            co_return;
        }
    } else {
        self->engineRuns().handleEngineRunFailure(kParakeetTag, error);
    }
    self->engineRuns().finishEngineRun(normalized, self->parakeetTranscriptionTask, dropped);
}

} // namespace

void EngineRunsState::endParakeetProgressTask() {
    if (!parakeetProgressTask)
        return;
    // Resetting the pointer merely gives up this reference, so the task is told to stop first.
    // With no task the method returns early, which lets the run call it both before the engine
    // starts and at its end.
    parakeetProgressTask->cancel();
    parakeetProgressTask.reset();
}

// Returns true only when this call removed the current context. A null or already replaced
// context, a rebuild under way, loaded models or a vanished owner all give false. The parameter is
// held by value: the object stays alive during the wait, so a newer context cannot reuse its
// address and the pointer comparison stays reliable.
QCoro::Task<bool> EngineRunsState::dropParakeetContextIfUnloaded(std::shared_ptr<ParakeetContext> context) {
    QPointer<VirevidState> self(&m_state);
    if (m_state.meetings().meetingContextRebuildTask || !context || context != m_state.parakeetContext)
        co_return false;
    QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(context);
    const bool hasModels = co_await std::move(asking);
    // The owner is tested first because everything after this line uses m_state.
    if (!self || hasModels)
        co_return false;
    // Asked again after the question: a rebuild or a new context may have come meanwhile.
    if (m_state.meetings().meetingContextRebuildTask || context != m_state.parakeetContext)
        co_return false;
    dropParakeetContextWithoutModels();
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());
    // Reloads when the active backend is Parakeet or its stored name is not recognised, and no
    // Parakeet load is running, or the running one was started for the system speech fallback.
    // With another backend active the context is dropped but not reloaded, and the result is still
    // true.
    if ((!backend || *backend == ASRBackend::parakeet) &&
        (!m_state.models().parakeetModelLoadingTask || m_state.systemSpeech().parakeetModelLoadStartedForFallback))
        m_state.models().loadParakeetModel(false);
    co_return true;
}

// Unlike dropParakeetContextIfUnloaded, this does not ask whether models are loaded, so the caller
// must already know they are not. A pointer to an older context leaves the current one untouched.
void EngineRunsState::dropEmptyParakeetContext(const std::shared_ptr<ParakeetContext>& context) {
    if (context && context == m_state.parakeetContext)
        dropParakeetContextWithoutModels();
}

QCoro::Task<void> EngineRunsState::transcribeWithParakeet(QUrl audioFile) {
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<std::shared_ptr<ParakeetContext>> acquiring = awaitParakeetContext();
    const std::shared_ptr<ParakeetContext> context = co_await std::move(acquiring);
    if (!self)
        co_return;
    if (!context) {
        logLine(kParakeetTag + u" Context not available \u2014 attempting to load model first"_s);
        // This exit skips finishEngineRun: no audio has been prepared, no task slot filled, and
        // the gate is closed only further down.
        handleEngineRunError(std::make_exception_ptr(ParakeetError::modelNotLoaded()));
        // The rebuild's own load decides; admission follows the loaded model.
        if (m_state.meetings().meetingContextRebuildTask)
            m_state.setCanTranscribe(m_state.isModelLoaded());
        co_return;
    }

    // Empty until preparation succeeds, so the missing-file exit can pass it to the shared end
    // with no temporary copy named in it.
    std::optional<NormalizedAudioSourceReceipt> normalized;
    m_state.setCanTranscribe(false);
    const QString path = mediaPathOf(audioFile);
    // A directory fails this test as well as a missing path, so neither reaches the decoder.
    if (!QFileInfo(path).isFile()) {
        failEngineRunMissingFile(kParakeetTag, path);
        finishEngineRun(normalized, m_state.parakeetTranscriptionTask, false);
        co_return;
    }

    // Declared outside the try block because the receipt and the samples are needed after it. If
    // preparation throws, the assignment does not happen and the object keeps its initial value.
    EngineRunAudio audio;
    std::exception_ptr failure;
    try {
        QCoro::Task<EngineRunAudio> preparing =
            prepareEngineRunAudio(path, parakeetInMemoryBoundSeconds, [](const QString& description) {
                logLine(kParakeetTag + u" AVAudioFile decoding failed: "_s + description);
                logLine(kParakeetTag + u" Attempting AVAssetReader fallback..."_s);
            });
        audio = co_await std::move(preparing);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, and ending the run has to wait. The
        // exception is therefore kept here and handled after the block, once the owner has been
        // checked; the two later try blocks do the same.
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(audio.normalized);
        co_return;
    }
    normalized = audio.normalized;
    if (failure) {
        QCoro::Task<void> ending = endParakeetRunWithError(self, context, normalized, failure);
        co_await std::move(ending);
        co_return;
    }

    // Only the bounded route records itself; the in-memory route keeps the
    // receipt as the dispatch stored it.
    std::function<void()> recordRoute;
    if (normalized) {
        // The callback owns its copy of the receipt. On the in-memory route recordRoute stays an
        // empty std::function, which tells the check that there is no route to record.
        const NormalizedAudioSourceReceipt prepared = *normalized;
        recordRoute = [this, prepared] { recordEngineRunDiskBackedInput(prepared, kParakeetBoundedRoute); };
    }
    EngineRunStep step = EngineRunStep::ended;
    try {
        QCoro::Task<EngineRunStep> checking = checkEngineRunAudio(kParakeetTag, audio, recordRoute);
        step = co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endParakeetRunWithError(self, context, normalized, failure);
        co_await std::move(ending);
        co_return;
    }
    // The check has ended the run without an exception, so the shared end follows directly, with
    // no error outcome and no context test.
    if (step == EngineRunStep::ended) {
        finishEngineRun(normalized, m_state.parakeetTranscriptionTask, false);
        co_return;
    }

    const double duration = audio.duration();
    publishEngineRunStart(parakeetChunkETAEstimator, true);
    logLine(kParakeetTag + QString::asprintf(" Starting transcription with %lld samples (%.1fs)",
                                     static_cast<long long>(audio.sampleCount()), duration));
    endParakeetProgressTask();
    // The note may have been withdrawn while its audio was being prepared. Asking before the
    // engine starts avoids decoding for a result nobody wants; the same question is put again
    // after inference.
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(kParakeetTag + u" Ignoring result because its message was recycled"_s);
        finishEngineRun(normalized, m_state.parakeetTranscriptionTask, false);
        co_return;
    }
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);
    const double inferenceStart = m_services.clock.monotonicSeconds();

    // The slot lets the user's cancel and the watchdog reach the engine.
    const auto handle = std::make_shared<TaskHandle>();
    m_state.parakeetTranscriptionTask = handle;
    // Only the disk-backed route reports chunks: progress, remaining time and
    // the watchdog's renewal.
    ParakeetProgressCallback progress = normalized ? parakeetChunkHandler() : ParakeetProgressCallback{};
    // The task begins at this call, before the watchdog receives it, so the handle must already be
    // in the slot and its stop token passed along. The samples may be moved out here, which is why
    // their count and duration were read earlier.
    QCoro::Task<ParakeetTranscriptionResult> engineTask =
        handOverToParakeet(context, normalized, audio.samples, std::move(progress), handle->stopToken());
    ParakeetTranscriptionResult result;
    try {
        QCoro::Task<ParakeetTranscriptionResult> watched = m_state.awaitTaskUnderWatchdog<ParakeetTranscriptionResult>(
            std::move(engineTask), handle, ASRBackend::parakeet, TranscriptionBackendWatchdog::defaultTimeoutSeconds,
            true);
        result = co_await std::move(watched);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endParakeetRunWithError(self, context, normalized, failure);
        co_await std::move(ending);
        co_return;
    }

    // Cleared only if the slot still holds this run's handle. Another handle stored during the
    // wait belongs to someone else, and resetting it would leave that work without a way to be
    // cancelled.
    if (m_state.parakeetTranscriptionTask == handle)
        m_state.parakeetTranscriptionTask.reset();
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
    logEngineRunTiming(kParakeetTag, duration, m_services.clock.monotonicSeconds() - inferenceStart);
    endParakeetProgressTask();
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(kParakeetTag + u" Ignoring result because its message was recycled"_s);
        finishEngineRun(normalized, m_state.parakeetTranscriptionTask, false);
        co_return;
    }
    QCoro::Task<void> accepting = acceptEngineRunResult(kParakeetTag, result.text, result.timestampedText);
    co_await std::move(accepting);
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    finishEngineRun(normalized, m_state.parakeetTranscriptionTask, false);
}
