// The live stream of a dictation to a live engine session, as far as voice
// typing ends it: the teardown when the capture ends or is abandoned.
// GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/StreamingSamplesRecorder.h"
#include "core/Error.h"
#include "core/Log.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "state/LiveSessionRecords.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "voicetyping/VoiceTypingControl.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<void> VoiceTypingState::cancelVoiceTypingCapture(QUuid sessionID) {
    QPointer<VirevidState> self(&m_state);
    stopVoiceTypingLivePreview(sessionID, u"cancelled"_s);
    // Called on stops, failures and interruptions, which go on either way.
    try {
        QCoro::Task<> detaching = m_services.streamingRecorder.detachStreamingSamples();
        co_await std::move(detaching);
    } catch (...) {
        logLine(u"VirevidState: Removing the live audio sink failed: "_s + errorLogValue(std::current_exception()));
    }
    if (!self)
        co_return;
    voiceTypingLivePreviewSinkInstalled = false;

    if (qwen3ASR17BLiveVoiceTypingState && qwen3ASR17BLiveVoiceTypingState->sessionID == sessionID) {
        // Without a context the session has no engine left to end it; its
        // record going releases it.
        if (const std::shared_ptr<Qwen3ASR17BContext> context = m_state.qwen3ASR17BContext;
            context && qwen3ASR17BLiveVoiceTypingState->liveSession)
            context->cancelLiveSession(qwen3ASR17BLiveVoiceTypingState->liveSession);
        qwen3ASR17BLiveVoiceTypingState.reset();
        qwen3ASR17BLiveInserterBySession.remove(sessionID);
    }

    if (appleSpeechLiveVoiceTypingState && appleSpeechLiveVoiceTypingState->sessionID == sessionID) {
        // Only this dictation's own live session goes: a note's run that took
        // the engine meanwhile keeps it.
        if (const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine) {
            try {
                QCoro::Task<> cancelling = engine->cancelGeneration(sessionID);
                co_await std::move(cancelling);
            } catch (...) {
                logLine(u"VirevidState: Cancelling the live analyser session failed: "_s +
                        errorLogValue(std::current_exception()));
            }
            if (!self)
                co_return;
        }
        if (appleSpeechLiveVoiceTypingState && appleSpeechLiveVoiceTypingState->sessionID == sessionID)
            appleSpeechLiveVoiceTypingState.reset();
        appleSpeechLiveInserterBySession.remove(sessionID);
    }
}
