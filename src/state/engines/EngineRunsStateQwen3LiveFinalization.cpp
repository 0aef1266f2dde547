// The finish of a Qwen3-ASR dictation typed live: instead of transcribing the
// recorded file, the live session is ended and its final text handled as the
// note's result; when the session fails, what was typed live stays in the
// target and becomes the note's text before the failure reaches the run.
// GUI thread only; the session itself finishes on the engine object.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/LiveSessionRecords.h"
#include "state/VirevidStateWatchdog.h"
#include "audio/StreamingSamplesRecorder.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "library/record/NoteMediaReferences.h"
#include "library/record/Message.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3/Qwen3ASR17BLiveSession.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/Qwen3LiveOutput.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"
#include "state/dispatch/DispatchState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<QString> finishLiveSession(std::shared_ptr<Qwen3ASR17BContext> context,
                                       std::shared_ptr<Qwen3ASR17BLiveSession> session) {
    if (!context)
        throw Qwen3ASR17BError::transcriptionFailed(u"live session is no longer active"_s);
    QCoro::Task<QString> finishing = context->finishLiveSession(std::move(session));
    QString text = co_await std::move(finishing);
    co_return text;
}

} // namespace

QCoro::Task<bool> EngineRunsState::finalizeQwen3LiveVoiceTyping(QUrl audioFile,
                                                             std::shared_ptr<Qwen3ASR17BContext> context) {
    QPointer<VirevidState> self(&m_state);
    const std::optional<QUuid> session = m_state.dispatch().transcribingVoiceTypingSessionID();
    if (!session)
        co_return false;
    if (!m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState ||
        m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState->sessionID != *session)
        co_return false;
    // A copy: the stored state stays until the result handling or the
    // failure below ends it.
    const Qwen3ASR17BLiveVoiceTypingState live = *m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState;

    // No more samples reach the session while it finishes.
    QCoro::Task<> detaching = m_services.streamingRecorder.detachStreamingSamples();
    co_await std::move(detaching);
    if (!self)
        co_return false;

    const QString path = mediaPathOf(audioFile);
    QCoro::Task<std::optional<double>> measuring = m_services.virevidRuns.audioFileDuration(path);
    const std::optional<double> measured = co_await std::move(measuring);
    if (!self)
        co_return false;
    // Without a readable length, 0: by now the recording start time is gone
    // or belongs to a newer recording, so it cannot measure this one.
    const double duration = measured.value_or(0.0);

    // Its error reaches the run before anything is published.
    QCoro::Task<void> persisting = persistAudioDecodeReceiptAwaited(u"auhal_live_16khz_float32"_s, duration, duration);
    co_await std::move(persisting);

    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
    m_state.dispatch().recordQwen3LiveRoute();
    storeEngineRunDuration(duration);
    m_state.setCanCancelTranscription(true);
    m_state.setTranscribing(true);
    m_state.setTranscriptionProgress(0);
    m_state.setShowPercentage(false);
    m_state.transcriptionStartTime = m_services.clock.monotonicSeconds();
    m_state.setEstimatedRemainingTime(QString());
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);
    const double startedAt = m_services.clock.monotonicSeconds();

    // The finish is the run's engine task: a cancel of the run, or the
    // watchdog after 300 s, cancels the session so that a session that never
    // answers cannot hold the transcription gate.
    const auto finishTask = std::make_shared<TaskHandle>();
    m_state.qwen3ASR17BTranscriptionTask = finishTask;
    QString rawText;
    std::exception_ptr failure;
    {
        const std::shared_ptr<Qwen3ASR17BLiveSession> liveSession = live.liveSession;
        const std::weak_ptr<Qwen3ASR17BContext> weakContext = context;
        std::stop_callback<std::function<void()>> cancelOnStop(
            finishTask->stopToken(), std::function<void()>([weakContext, liveSession] {
                if (const std::shared_ptr<Qwen3ASR17BContext> engine = weakContext.lock())
                    engine->cancelLiveSession(liveSession);
            }));
        try {
            QCoro::Task<QString> finishing = finishLiveSession(context, liveSession);
            QCoro::Task<QString> watched =
                m_state.awaitTaskUnderWatchdog(std::move(finishing), finishTask, ASRBackend::qwen3Asr17BMLX8Bit,
                                       qwen3LiveFinishTimeoutSeconds, false);
            rawText = co_await std::move(watched);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return false;
    if (m_state.qwen3ASR17BTranscriptionTask == finishTask)
        m_state.qwen3ASR17BTranscriptionTask.reset();
    const double processingTime = m_services.clock.monotonicSeconds() - startedAt;

    if (failure) {
        // What was typed live stays in the target application and becomes
        // the note's text; voice typing must not paste over it.
        const QString displayed = live.inserter ? live.inserter->displayedText() : QString();
        const bool typed = !displayed.isEmpty();
        const QString kept = displayed.trimmed();
        if (!kept.isEmpty() && m_state.currentTranscribingMessage()) {
            QCoro::Task<void> keeping = keepLiveTypedTextInNote(kept);
            co_await std::move(keeping);
            if (!self)
                std::rethrow_exception(failure);
        }
        const VoiceTypingLiveInsertionDisposition disposition =
            typed ? VoiceTypingLiveInsertionDisposition::partialTextPreserved
                  : VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste;
        m_state.voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.insert(live.sessionID, disposition);
        // A dictation started meanwhile keeps its own live state.
        if (m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState &&
            m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState->sessionID == live.sessionID)
            m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState.reset();
        m_services.voiceTypingDiagnostics.recordStage(live.sessionID, VoiceTypingStage::inputCompleted,
                                                      voiceTypingLiveInsertionOutcome(disposition),
                                                      u"live_finalize_failed"_s, std::nullopt);
        std::rethrow_exception(failure);
    }

    const Qwen3LanguageTagsParse parsed = parseQwen3LiveOutput(rawText, live.language);
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
    logLine(QString::asprintf("⏱️ [Qwen3ASR17B] Live finalization for %.1fs audio took %.2fs", duration,
                              processingTime));

    Qwen3ASR17BTranscriptionResult result;
    result.text = parsed.text;
    result.audioDuration = duration;
    result.processingTime = processingTime;
    result.detectedLanguage =
        parsed.language.value_or(transcriptionLanguageQwen3PromptName(live.language).value_or(QString()));
    result.chunksCompleted = 1;
    result.chunksTotal = 1;
    QCoro::Task<void> handling =
        handleQwen3ASR17BResult(std::move(result), live.language, live.isSystemTraditionalChinese);
    co_await std::move(handling);
    co_return true;
}
