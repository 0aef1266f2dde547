/*
 * Runs the live text preview of a voice typing session on the Parakeet engine: it decides whether
 * the session may have one, builds the audio sink that feeds it and installs that sink in the
 * streaming recorder. Transcription requests come back later through closures, which read the
 * backend status afresh and end as text, a skip or a failure. The closures reach the state through
 * a QPointer because the preview can outlast it, so the pointer has to be tested before any member
 * is used, and again after a suspension.
 */
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/StreamingSamplesRecorder.h"
#include "core/CancelledError.h"
#include "meeting/MeetingControl.h"
#include "models/CoreMLErrorFacts.h"
#include "models/CoreMLFallbackRegistry.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "state/languages/LanguagesState.h"
#include "state/meeting/MeetingState.h"
#include "state/models/ModelsState.h"
#include "state/recording/RecordingState.h"
#include "text/TranscriptCleanup.h"
#include "text/TranscriptionLanguage.h"
#include "voicetyping/LivePreviewTextRules.h"
#include "voicetyping/MeetingLivePreviewEngine.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingLivePreview.h"
#include "voicetyping/VoiceTypingLivePreviewEngine.h"
#include "voicetyping/VoiceTypingSettings.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The preview engine's call, through a state that may be gone by then.
QCoro::Task<MeetingPreviewCallOutcome> transcribeLivePreviewThroughState(QPointer<VirevidState> state,
                                                                         std::vector<float> samples,
                                                                         std::stop_token stop) {
    if (!state)
        co_return MeetingPreviewCallOutcome::skipped(u"engine gone"_s);
    QCoro::Task<MeetingPreviewCallOutcome> calling =
        state->voiceTyping().transcribeVoiceTypingPreview(std::move(samples), std::move(stop));
    co_return co_await std::move(calling);
}

// The meeting controller reports a call past its time-out with this.
bool isLivePreviewCallTimeout(const QString& message) {
    // Matches on the wording of the message, so rewording it at its source would turn the
    // diagnostics code from live_text_timeout into live_text_call_failed.
    return message.contains(u"did not return"_s);
}

} // namespace

// Tests the lasting obstacles first and the passing ones after them. The distinction matters to
// voiceTypingLivePreviewBlockReason, which refuses a session on unsupported but lets one start on
// notReady or busy.
MeetingPreviewAvailability VoiceTypingState::livePreviewBackendStatus() const {
    // A raw backend value that cannot be parsed counts as parakeet, here as in the other backend
    // checks of the preview.
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    if (backend != ASRBackend::parakeet)
        return MeetingPreviewAvailability::unsupported(u"backend "_s + asrBackendRawText(backend));
    if (m_services.coreMLFallback.parakeetMode() == ParakeetComputeUnitsMode::gpuFallback)
        return MeetingPreviewAvailability::unsupported(u"parakeet on the cpuAndGPU fallback"_s);
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    if (language != TranscriptionLanguage::automatic)
        return MeetingPreviewAvailability::unsupported(u"language "_s + transcriptionLanguageCode(language));
    // An existing context is not enough: with the model loaded but a load or a meeting context
    // rebuild still pending, the status falls through to notReady.
    if (m_state.parakeetContext && m_state.isParakeetModelLoaded() && !m_state.models().parakeetModelLoadingTask &&
        !m_state.meetings().meetingContextRebuildTask) {
        return m_services.transcriptionGate.activeLease() ? MeetingPreviewAvailability::busy()
                                                          : MeetingPreviewAvailability::ready();
    }
    return MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s);
}

// Gives the first reason that applies, in the order tested; nullopt means the session may have a
// preview.
std::optional<QString> VoiceTypingState::voiceTypingLivePreviewBlockReason(
    const std::optional<QUuid>& sessionID) const {
    if (VoiceTypingSettings::voiceTypingLiveTextDisabled.read(m_services.settings))
        return u"disabled"_s;
    if (!sessionID)
        return u"not_voice_typing"_s;
    if (asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet) != ASRBackend::parakeet)
        return u"backend"_s;
    if (appleSpeechLiveVoiceTypingState || qwen3ASR17BLiveVoiceTypingState)
        return u"live_typing"_s;
    // Only the audio-unit recorder delivers live samples.
    if (!m_state.useAUHALRecorder())
        return u"recorder"_s;
    if (m_services.meetings.isCapturing())
        return u"meeting"_s;
    // The backend was settled above, so what is left to refuse here is the GPU fallback mode or a
    // fixed language. A model that is still loading passes, and calls made before it is ready are
    // skipped one by one.
    if (livePreviewBackendStatus().kind == MeetingPreviewAvailability::Kind::unsupported)
        return u"unsupported"_s;
    return std::nullopt;
}

// Takes the session id by value, since it is read again after the coroutine has been suspended.
QCoro::Task<void> VoiceTypingState::startVoiceTypingLivePreviewIfEligible(std::optional<QUuid> sessionID) {
    const QPointer<VirevidState> self(&m_state);
    VoiceTypingLivePreviewSink sink = makeVoiceTypingLivePreviewSink(sessionID, true);
    if (!sink) {
        // No sink of an earlier session stays installed.
        QCoro::Task<void> removing = removeVoiceTypingLiveAudioSink();
        co_await std::move(removing);
        co_return;
    }
    // Set before the await, so that code running during the installation already sees it. Set
    // afterwards, it could overwrite the false that cancelVoiceTypingCapture writes meanwhile, or
    // touch a state that is gone.
    voiceTypingLivePreviewSinkInstalled = true;
    QCoro::Task<> installing = m_services.streamingRecorder.setOnStreamingSamples(std::move(sink));
    co_await std::move(installing);
    // The test of self must come first: the call to isVoiceTypingLivePreviewWanted needs a living
    // state.
    if (!self || !sessionID || isVoiceTypingLivePreviewWanted(*sessionID))
        co_return;
    // The session ended while the sink was being installed.
    stopVoiceTypingLivePreview(sessionID, u"ended_during_start"_s);
    QCoro::Task<void> removing = removeVoiceTypingLiveAudioSink();
    co_await std::move(removing);
}

// An empty sink tells the caller that there is nothing to install. Both refusals also stop the
// preview, so a refused session does not leave an earlier loop going.
VoiceTypingState::VoiceTypingLivePreviewSink VoiceTypingState::makeVoiceTypingLivePreviewSink(
    const std::optional<QUuid>& sessionID, bool startLoop) {
    if (!sessionID) {
        stopVoiceTypingLivePreview(std::nullopt, u"not_voice_typing"_s);
        return {};
    }
    if (voiceTypingLivePreviewBlockReason(sessionID)) {
        stopVoiceTypingLivePreview(std::nullopt, u"not_eligible"_s);
        return {};
    }
    return startVoiceTypingLivePreview(*sessionID, startLoop);
}

VoiceTypingState::VoiceTypingLivePreviewSink VoiceTypingState::startVoiceTypingLivePreview(const QUuid& sessionID,
                                                                                          bool startLoop) {
    // The diagnostics outlive the state, and so the shared preview.
    VoiceTypingDiagnostics& diagnostics = m_services.voiceTypingDiagnostics;
    voiceTypingLivePreview->setOnFirstWord([&diagnostics](const QUuid& session, qint64) {
        diagnostics.recordStage(session, VoiceTypingStage::firstPartialReady, u"live_text"_s, std::nullopt,
                                std::nullopt);
    });
    voiceTypingLivePreview->setOnFailure([&diagnostics](const QUuid& session, const QString& message) {
        const QString code = isLivePreviewCallTimeout(message) ? u"live_text_timeout"_s : u"live_text_call_failed"_s;
        diagnostics.recordStage(session, VoiceTypingStage::liveInputFallback, u"live_text_failed"_s, code,
                                std::nullopt);
    });

    const QPointer<VirevidState> self(&m_state);
    // Both closures look the state up at each call. Once it is gone, the status turns to
    // unsupported and a transcription ends as skipped.
    auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
        [self] {
            return self ? self->voiceTyping().livePreviewBackendStatus()
                        : MeetingPreviewAvailability::unsupported(u"engine gone"_s);
        },
        [self](std::vector<float> samples, std::stop_token stop) {
            return transcribeLivePreviewThroughState(self, std::move(samples), std::move(stop));
        });
    // Copies the session id, because the parameter is a reference and the closure is kept beyond
    // this call.
    auto isRecording = [self, sessionID] {
        return self && self->voiceTyping().isVoiceTypingLivePreviewWanted(sessionID);
    };
    return voiceTypingLivePreview->start(sessionID, std::move(engine), std::move(isRecording), startLoop);
}

// Repeats the conditions that can change during a recording, and turns false as soon as a stop is
// in progress, even while the recording still carries the session id. The id must also belong to
// the key-held or the shortcut session.
bool VoiceTypingState::isVoiceTypingLivePreviewWanted(const QUuid& sessionID) const {
    const RecordingState& recording = m_state.recording();
    return recording.currentRecordingVoiceTypingSessionID == sessionID && !recording.recordingStopInProgress &&
           (fnSessionID == sessionID || shortcutVoiceTypingSessionID == sessionID) &&
           asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet) == ASRBackend::parakeet &&
           !m_services.meetings.isCapturing() &&
           !VoiceTypingSettings::voiceTypingLiveTextDisabled.read(m_services.settings);
}

QCoro::Task<MeetingPreviewCallOutcome> VoiceTypingState::transcribeVoiceTypingPreview(std::vector<float> samples,
                                                                                     std::stop_token stop) {
    QCoro::Task<MeetingPreviewCallOutcome> calling = transcribePreviewWithParakeet(
        std::move(samples), std::move(stop), [](const ParakeetTranscriptionResult& result) {
            // Captures nothing of the state, because it runs after the engine call, when the state
            // may no longer exist.
            return MeetingPreviewCallOutcome::text(sanitizePreviewText(cleanTranscriptionText(result.text)));
        });
    co_return co_await std::move(calling);
}

QCoro::Task<MeetingPreviewCallOutcome> VoiceTypingState::transcribePreviewWithParakeet(std::vector<float> samples,
                                                                                      std::stop_token stop,
                                                                                      ParakeetPreviewFinish finish) {
    // Read for each call, as the model, language or gate may have changed since the session
    // started.
    const MeetingPreviewAvailability status = livePreviewBackendStatus();
    switch (status.kind) {
    case MeetingPreviewAvailability::Kind::notReady:
    case MeetingPreviewAvailability::Kind::unsupported:
        co_return MeetingPreviewCallOutcome::skipped(status.message);
    case MeetingPreviewAvailability::Kind::busy:
        co_return MeetingPreviewCallOutcome::skipped(u"gate busy"_s);
    case MeetingPreviewAvailability::Kind::ready:
        break;
    }
    // Held for the call: a reload may replace the state's engine meanwhile,
    // and the state itself may be gone when the call returns, so nothing of
    // it is touched after the await.
    const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext;
    if (!context)
        co_return MeetingPreviewCallOutcome::skipped(u"parakeet not loaded"_s);
    // Stays empty on success. Every exception from the engine call fills it, so a result is passed
    // on only if the call completed.
    std::optional<MeetingPreviewCallOutcome> refused;
    ParakeetTranscriptionResult result;
    try {
        QCoro::Task<ParakeetTranscriptionResult> previewing = context->transcribePreview(std::move(samples), stop);
        result = co_await std::move(previewing);
    } catch (const ParakeetPreviewSkipped& skipped) {
        refused = MeetingPreviewCallOutcome::skipped(skipped.reason());
    } catch (const CancelledError&) {
        // A cancellation counts as a skip, not a failure; without this handler the catch-all below
        // would report it as failed.
        refused = MeetingPreviewCallOutcome::skipped(u"cancelled by a model reload"_s);
    } catch (...) {
        refused = MeetingPreviewCallOutcome::failed(errorDomainCode(std::current_exception()));
    }
    if (refused)
        co_return *refused;
    // Runs outside the try block, so an exception thrown by finish reaches the awaiting caller
    // instead of becoming a failed outcome.
    co_return finish(result);
}

void VoiceTypingState::stopVoiceTypingLivePreview(const std::optional<QUuid>& sessionID, const QString& reason) {
    voiceTypingLivePreview->stop(sessionID, reason);
}
