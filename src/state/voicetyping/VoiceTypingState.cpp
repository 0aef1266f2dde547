/*
 * Keeps the bookkeeping that trigger-key and shortcut dictations share: whether either slot holds
 * a session, the removal of one session's entries from the per-session tables, and the detaching
 * of the recorder's live samples. Forgetting a session touches neither the two slots, nor the set
 * of failed sessions, nor a running live stream.
 */
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/StreamingSamplesRecorder.h"
#include "audio/devices/MicrophoneSelection.h"
#include "core/Error.h"
#include "core/Log.h"
#include "state/LiveSessionRecords.h"
#include "voicetyping/VoiceTypingLivePreview.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QCoro/QCoroTask>

#include <exception>

using namespace Qt::Literals::StringLiterals;

VoiceTypingState::VoiceTypingState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {
    voiceTypingLivePreview = std::make_shared<VoiceTypingLivePreview>(
        VoiceTypingLivePreview::Services{services.clock, services.timers}, VoiceTypingLivePreview::Configuration{});
}

VoiceTypingState::~VoiceTypingState() = default;

bool VoiceTypingState::isVoiceTypingSessionActive() const {
    return fnSessionID.has_value() || shortcutVoiceTypingSessionID.has_value();
}

void VoiceTypingState::forgetVoiceTypingSession(const QUuid& sessionID) {
    // This table is keyed by message, so the session is sought among the values and every note
    // bound to it goes. With notes A and B bound to session 1 and C to session 2, forgetting
    // session 1 leaves only C.
    voiceTypingSessionByMessageID.removeIf([&](const QHash<QUuid, QUuid>::iterator& entry) {
        return entry.value() == sessionID;
    });
    quietInputExplanationBySession.remove(sessionID);
    voiceTypingPasteboardChangeCountAtStart.remove(sessionID);
    voiceTypingTargetPIDBySession.remove(sessionID);
    voiceTypingTailConfigurationBySession.remove(sessionID);
    qwen3ASR17BLiveInserterBySession.remove(sessionID);
    qwen3ASR17BLiveInsertionDispositionBySession.remove(sessionID);
    appleSpeechLiveInserterBySession.remove(sessionID);
    appleSpeechLiveInsertionDispositionBySession.remove(sessionID);
    voiceTypingLanguageAtStartBySession.remove(sessionID);
}

QCoro::Task<> VoiceTypingState::removeVoiceTypingLiveAudioSink() {
    if (voiceTypingLivePreviewSinkInstalled)
        voiceTypingLivePreviewSinkInstalled = false;
    // The live streams take the recorder's samples too, so detaching while either one runs would
    // cut off its input.
    if (!appleSpeechLiveVoiceTypingState && !qwen3ASR17BLiveVoiceTypingState) {
        // Called from stops and interruptions, which go on either way.
        try {
            QCoro::Task<> detaching = m_services.streamingRecorder.detachStreamingSamples();
            co_await std::move(detaching);
        } catch (...) {
            logLine(QStringLiteral("VirevidState: Removing the live audio sink failed: ") +
                    errorLogValue(std::current_exception()));
        }
    }
}

VoiceTypingInputRoute VoiceTypingState::voiceTypingInputRoute() const {
    // Read from the current selection at each call, so a changed device shows in the next answer.
    return voiceTypingInputRouteOf(m_services.microphones.selectedInputDevice());
}
