// The end of a dictation streamed live to the system speech analyser: the
// live samples stopped, the session's final result taken instead of
// transcribing the recorded file again, and, when that fails, only this
// dictation's session stopped so that the file run can take over. GUI
// thread only.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ASRRouteReceiptEdits.h"
#include "state/LiveSessionRecords.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateWatchdog.h"
#include "audio/StreamingSamplesRecorder.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/record/NoteMediaReferences.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechLocaleResolution.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/recording/RecordingState.h"
#include "state/dispatch/DispatchState.h"
#include "state/engines/EngineRunsState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

void SystemSpeechState::fillAppleSpeechLiveRouteReceipt(const AppleSpeechLiveVoiceTypingState& live,
                                                   TranscriptionLanguage language) {
    QString locale = live.resolvedLocale;
    if (locale.isEmpty() && appleSpeechCapabilityStorage.resolvedLocaleIdentifier)
        locale = *appleSpeechCapabilityStorage.resolvedLocaleIdentifier;
    if (locale.isEmpty()) {
        locale = asrBackendEffectiveLanguageIdentifier(
            language, ASRBackend::appleSpeechTranscriber,
            m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList(), QLocale().name());
    }
    const std::optional<AppleSpeechAssetState> bypassed =
        live.startedOnStatusBypass ? std::optional(live.statusAtStart) : std::nullopt;
    m_state.dispatch().recordASRRouteReceipt([&](ASRRouteReceipt& receipt) {
        applyAppleSpeechRunToRouteReceipt(receipt, locale, bypassed, u"apple_speechanalyzer_live_continuous"_s);
    });
}

QCoro::Task<bool> SystemSpeechState::finalizeAppleSpeechLiveVoiceTyping(QUrl audioFile, TranscriptionLanguage language) {
    QPointer<VirevidState> self(&m_state);
    if (!m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote())
        co_return false;
    // A copy: the stored state stays for the live commit or the clean-up.
    const AppleSpeechLiveVoiceTypingState live = *m_state.voiceTyping().appleSpeechLiveVoiceTypingState;

    // The services outlive the state.
    StreamingSamplesRecorder& recorder = m_services.streamingRecorder;
    QCoro::Task<> detaching = recorder.detachStreamingSamples();
    co_await std::move(detaching);
    if (!self)
        co_return false;

    const QString path = mediaPathOf(audioFile);
    QCoro::Task<std::optional<double>> measuring = m_services.virevidRuns.audioFileDuration(path);
    const std::optional<double> measured = co_await std::move(measuring);
    if (!self)
        co_return false;
    // Without a readable length the time the key was held stands in.
    const double now = m_services.clock.nowSeconds();
    const double duration = measured ? *measured : std::max(0.0, now - m_state.recording().recordingStartTime.value_or(now));

    // Its save error goes to the caller before the engine is touched.
    QCoro::Task<void> persisting = m_state.engineRuns().persistAudioDecodeReceiptAwaited(
        u"apple_speechanalyzer_live_16khz_float32"_s, duration, duration);
    co_await std::move(persisting);
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
    m_state.engineRuns().storeEngineRunDuration(duration);
    fillAppleSpeechLiveRouteReceipt(live, language);

    showAppleSpeechRunProgress();
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);
    const double startedAt = m_services.clock.monotonicSeconds();

    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = appleSpeechEngine;
    const std::optional<QUuid> runGeneration = appleSpeechTranscriptionGeneration;
    // No activity re-arms it: the session's last words come in one answer.
    const std::shared_ptr<TranscriptionBackendWatchdog> watchdog =
        m_state.startBackendWatchdog(ASRBackend::appleSpeechTranscriber, kNoProgressTimeoutSeconds, false);
    std::optional<AppleSpeechTranscriptionResult> result;
    std::exception_ptr failure;
    try {
        if (!engine)
            throw AppleSpeechTranscriptionError::unavailable();
        QCoro::Task<AppleSpeechTranscriptionResult> finishing = engine->finishLiveSession(live.sessionID);
        result = co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool fired = m_state.finishBackendWatchdog(self, watchdog);
    if (!self)
        co_return false;
    if (fired) {
        // The time-out cleared the run's generation only to stop the live
        // session: the file run that takes over is still the same run.
        if (!appleSpeechTranscriptionGeneration)
            appleSpeechTranscriptionGeneration = runGeneration;
        result.reset();
        failure = std::make_exception_ptr(TranscriptionBackendWatchdogError::noProgressTimeout());
    }

    if (!failure) {
        m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
        logLine(QString::asprintf("⏱️ [Apple Speech] Live finalization for %.1fs audio took %.2fs", duration,
                                  m_services.clock.monotonicSeconds() - startedAt));
        QCoro::Task<void> handling =
            handleAppleSpeechResult(std::move(*result), live.language, live.isSystemTraditionalChinese);
        co_await std::move(handling);
        co_return true;
    }

    // Only this dictation's own session: after a stale session the engine
    // may already serve the next dictation, which must not be cut off.
    if (engine) {
        QCoro::Task<> cancelling = engine->cancelGeneration(live.sessionID);
        co_await std::move(cancelling);
        if (!self)
            co_return false;
    }
    m_state.dispatch().recordAppleSpeechLiveToFileFallback();
    logLine(u"[Apple Speech] Live finalization failed; retrying final-only file path: "_s +
            errorUserDescription(failure, AppleSpeechTranscriptionError::describe(failure)));
    co_return false;
}
