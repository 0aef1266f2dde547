// The records a dictation session starts with, and the diagnostics of a
// start that was refused. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/VoiceTypingTailPolicy.h"
#include "core/Log.h"
#include "models/VirevidModel.h"
#include "platform/apps/RunningApplications.h"
#include "platform/clipboard/Pasteboard.h"
#include "recognition/catalog/ASRBackend.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingPasteTarget.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFinalPasteInputMode = u"final_paste"_s;

// The backend as the event log names it: any stored value that names no
// backend is the default one.
QString diagnosticsBackend(const QString& stored) {
    return asrBackendRawText(asrBackendFromRaw(stored).value_or(ASRBackend::parakeet));
}

} // namespace

QString VoiceTypingState::voiceTypingDiagnosticsModelName() const {
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    if (backend == ASRBackend::virevid)
        return virevidModelFileStem(m_state.currentModel());
    return asrBackendRawText(backend);
}

void VoiceTypingState::beginVoiceTypingSession(const QUuid& sessionID, const QString& trigger) {
    const VoiceTypingTailConfiguration tail = readVoiceTypingTailConfiguration(m_services.settings);
    const bool bindsAtKeyRelease =
        readVoiceTypingPasteTarget(m_services.settings) == VoiceTypingPasteTarget::frontmostApp;
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());

    // Only the system analyser streams, only with the recorder that hands out
    // live samples, and only while a key is held.
    QString inputMode = kFinalPasteInputMode;
    if (backend == ASRBackend::appleSpeechTranscriber && m_state.useAUHALRecorder() && trigger == u"fn_hold"_s) {
        appleSpeechLiveInserterBySession.insert(sessionID, m_services.liveInserters.make(bindsAtKeyRelease));
        if (bindsAtKeyRelease)
            logLine(u"VoiceTyping", u"paste_target=frontmost \u2014 live input target binds at key release"_s);
        inputMode = u"apple_live_stream"_s;
    }
    voiceTypingPasteboardChangeCountAtStart.insert(sessionID, m_services.pasteboard.changeCount());
    const std::optional<RunningApplication> frontmost = m_services.runningApplications.frontmostApplication();
    if (frontmost)
        voiceTypingTargetPIDBySession.insert(sessionID, ApplicationTarget::of(*frontmost));
    voiceTypingTailConfigurationBySession.insert(sessionID, std::make_shared<VoiceTypingTailConfiguration>(tail));
    openVoiceTypingDiagnostics(sessionID, trigger, tail, inputMode, frontmost);
}

void VoiceTypingState::recordBlockedVoiceTypingStart(const QString& trigger, const QString& reason) {
    // A refused press has no session of its own: the attempt gets a fresh id
    // so that it shows in the log without touching the current session.
    const QUuid attempt = QUuid::createUuid();
    const VoiceTypingTailConfiguration tail = readVoiceTypingTailConfiguration(m_services.settings);
    openVoiceTypingDiagnostics(attempt, trigger, tail, kFinalPasteInputMode,
                               m_services.runningApplications.frontmostApplication());
    m_services.voiceTypingDiagnostics.finishSession(attempt, VoiceTypingStage::cancelled, u"blocked"_s, reason);
}

void VoiceTypingState::openVoiceTypingDiagnostics(const QUuid& sessionID, const QString& trigger,
                                                  const VoiceTypingTailConfiguration& tail,
                                                  const QString& inputMode,
                                                  const std::optional<RunningApplication>& frontmost) {
    VoiceTypingDiagnostics::SessionStart start;
    start.sessionID = sessionID;
    start.trigger = trigger;
    start.modelReadyAtStart = m_state.isModelLoaded();
    start.tailGraceMs = tail.maximumMilliseconds;
    start.tailPolicy = tail.policy == VoiceTypingTailPolicy::fixed ? u"fixed"_s : u"adaptive"_s;
    start.inputMode = inputMode;
    start.backend = diagnosticsBackend(m_state.activeBackend());
    start.model = voiceTypingDiagnosticsModelName();
    start.inputRoute = voiceTypingInputRoute();
    start.targetBundleID =
        frontmost && !frontmost->bundleIdentifier.isEmpty() ? frontmost->bundleIdentifier : u"unknown"_s;
    m_services.voiceTypingDiagnostics.beginSession(start);
}
