// The Qwen3-ASR run of a note: a dictation typed live is finished from its
// live session, audio up to 30 s is decoded in memory and transcribed in one
// pass, longer (or unmeasurable) audio is read from its disk-backed copy in
// bounded windows; partial results feed the preview and are kept so that a
// cancelled or failed run can keep what was recognised. The engine runs
// under the no-progress watchdog; the result goes to the shared Qwen3-ASR
// result handling. GUI thread.
#include "state/engines/EngineRunAudio.h"
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateWatchdog.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "state/engines/Qwen3RunTag.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "library/record/NoteMediaReferences.h"
#include "library/record/Message.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "text/TranscriptTextRules.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/models/ModelsState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The one engine call of the run: the copy when there is one, else the
// samples, which move to the engine so the run keeps no second copy.
QCoro::Task<Qwen3ASR17BTranscriptionResult> handOverToQwen3(std::shared_ptr<Qwen3ASR17BContext> context,
                                                            std::optional<NormalizedAudioSourceReceipt> normalized,
                                                            std::shared_ptr<std::vector<float>> samples,
                                                            std::optional<QString> prompt, bool finalOnly,
                                                            Qwen3ASR17BContext::ProgressCallback progress,
                                                            std::stop_token stop) {
    if (normalized) {
        QCoro::Task<Qwen3ASR17BTranscriptionResult> reading =
            context->transcribeNormalizedAudio(*normalized, std::move(prompt), finalOnly, std::move(progress), stop);
        co_return co_await std::move(reading);
    }
    QCoro::Task<Qwen3ASR17BTranscriptionResult> transcribing =
        context->transcribe(std::move(*samples), std::move(prompt), finalOnly, std::move(progress), stop);
    co_return co_await std::move(transcribing);
}

// The failure end of every step after the live finish was tried: the note
// keeps what was recognised so far, then the clean-up; the run's own copy
// goes also when the state has gone meanwhile.
QCoro::Task<void> endQwen3RunWithError(QPointer<VirevidState> self,
                                       std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator,
                                       std::optional<NormalizedAudioSourceReceipt> normalized,
                                       std::exception_ptr error, TranscriptionLanguage language, bool traditional) {
    QCoro::Task<void> failing = self->engineRuns().handleQwen3RunFailure(std::move(error), accumulator, language, traditional);
    co_await std::move(failing);
    if (self)
        self->engineRuns().finishQwen3Run(normalized, *accumulator);
    else
        EngineRunsState::removeTemporaryNormalizedAudio(normalized);
}

} // namespace

QCoro::Task<void> EngineRunsState::transcribeWithQwen3ASR(QUrl audioFile) {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<Qwen3ASR17BContext> context = m_state.qwen3ASR17BContext;
    if (!context) {
        logLine(kQwen3Tag + u" Context not available \u2014 attempting to load model first"_s);
        m_state.models().loadQwen3ASRModel(false);
        handleEngineRunError(std::make_exception_ptr(Qwen3ASR17BError::modelNotLoaded()));
        co_return;
    }

    // Read once: the result handling and the failure rules use the same.
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const bool traditional = m_services.transcriptTextRules.isSystemLanguageTraditionalChinese();
    const auto accumulator = std::make_shared<Qwen3ASR17BPartialResultAccumulator>(m_services.clock);
    std::optional<NormalizedAudioSourceReceipt> normalized;
    m_state.setCanTranscribe(false);

    const QString path = mediaPathOf(audioFile);
    if (!QFileInfo(path).isFile()) {
        m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Audio file not found"_s);
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }

    std::exception_ptr failure;
    bool finishedLive = false;
    try {
        QCoro::Task<bool> finishing = finalizeQwen3LiveVoiceTyping(audioFile, context);
        finishedLive = co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<void> ending = endQwen3RunWithError(self, accumulator, normalized, failure, language, traditional);
        co_await std::move(ending);
        co_return;
    }
    if (finishedLive) {
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }

    // The fallback to the asset reader is silent: no decoder lines.
    EngineRunAudio audio;
    try {
        QCoro::Task<EngineRunAudio> preparing = prepareEngineRunAudio(path, qwen3InMemoryBoundSeconds, nullptr);
        audio = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(audio.normalized);
        co_return;
    }
    normalized = audio.normalized;
    if (failure) {
        QCoro::Task<void> ending = endQwen3RunWithError(self, accumulator, normalized, failure, language, traditional);
        co_await std::move(ending);
        co_return;
    }

    // A note recycled or re-imported meanwhile is left as it is, silently.
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }
    if (audio.sampleCount() < 1) {
        m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Invalid audio file"_s);
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }
    const double duration = audio.duration();
    try {
        QCoro::Task<void> persisting = persistAudioDecodeReceiptAwaited(
            audio.decoder, normalized ? std::optional(normalized->expectedDuration) : audio.probedDuration, duration);
        co_await std::move(persisting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endQwen3RunWithError(self, accumulator, normalized, failure, language, traditional);
        co_await std::move(ending);
        co_return;
    }
    // The note may have gone to the Recycle Bin while the receipt's save was awaited.
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
    // The label follows the decoded length, the route the probe: an
    // unmeasurable file of 12 s reads its copy but is labelled one pass.
    m_state.dispatch().recordQwen3Segmentation(duration);
    // Any audio with a sample reaches the engine, which pads short input.
    storeEngineRunDuration(duration);

    // A single window has no progress to show.
    const bool showsPercentage = duration > qwen3InMemoryBoundSeconds;
    publishEngineRunStart(qwenChunkETAEstimator, showsPercentage);
    const std::optional<QString> prompt = transcriptionLanguageQwen3PromptName(language);
    const std::shared_ptr<Message> note = m_state.currentTranscribingMessage();
    const bool voiceTyping = note && note->sourceType() == MessageSourceType::fnQuick;
    if (!voiceTyping && note) {
        const auto segments = static_cast<qint64>(std::ceil(duration / qwen3InMemoryBoundSeconds));
        startStreamingTranscription(note->id(), std::max<qint64>(1, segments));
        // Opening the preview raises the percentage; one pass keeps none.
        m_state.setShowPercentage(showsPercentage);
    }
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);
    const double inferenceStart = m_services.clock.monotonicSeconds();
    Qwen3ASR17BContext::ProgressCallback partials;
    if (voiceTyping)
        logLine(kQwen3Tag + u" Voice Typing mode: final-only generation"_s);
    else
        partials = qwen3PartialResultHandler(accumulator, note ? std::optional(note->id()) : std::nullopt, language,
                                             traditional);

    // The slot lets the user's cancel and the watchdog reach the engine.
    const auto handle = std::make_shared<TaskHandle>();
    m_state.qwen3ASR17BTranscriptionTask = handle;
    QCoro::Task<Qwen3ASR17BTranscriptionResult> engineTask = handOverToQwen3(
        context, normalized, audio.samples, prompt, voiceTyping, std::move(partials), handle->stopToken());
    Qwen3ASR17BTranscriptionResult result;
    try {
        QCoro::Task<Qwen3ASR17BTranscriptionResult> watched = m_state.awaitTaskUnderWatchdog<Qwen3ASR17BTranscriptionResult>(
            std::move(engineTask), handle, ASRBackend::qwen3Asr17BMLX8Bit,
            TranscriptionBackendWatchdog::defaultTimeoutSeconds, true);
        result = co_await std::move(watched);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endQwen3RunWithError(self, accumulator, normalized, failure, language, traditional);
        co_await std::move(ending);
        co_return;
    }

    // Released, not cancelled: the task has finished.
    if (m_state.qwen3ASR17BTranscriptionTask == handle)
        m_state.qwen3ASR17BTranscriptionTask.reset();
    // A partial result that still arrives shows nothing from now on.
    accumulator->closeTakingLatest();
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
    // The run's duration, not the result's own.
    logEngineRunTiming(kQwen3Tag, duration, m_services.clock.monotonicSeconds() - inferenceStart);
    if (applyQwen3FailedWindows(result, duration) == EngineRunStep::ended) {
        finishQwen3Run(normalized, *accumulator);
        co_return;
    }
    QCoro::Task<void> handling = handleQwen3ASR17BResult(std::move(result), language, traditional);
    co_await std::move(handling);
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    finishQwen3Run(normalized, *accumulator);
}

void EngineRunsState::finishQwen3Run(const std::optional<NormalizedAudioSourceReceipt>& normalized,
                                  Qwen3ASR17BPartialResultAccumulator& accumulator) {
    accumulator.closeTakingLatest();
    // The preview closes before the progress is reset, so later runs start
    // from an idle progress display.
    if (m_state.isStreamingTranscription())
        stopStreamingTranscription();
    // The Qwen3 run drops no context: admission always comes back.
    finishEngineRun(normalized, m_state.qwen3ASR17BTranscriptionTask, false);
}
