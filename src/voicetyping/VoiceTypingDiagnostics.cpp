#include "voicetyping/VoiceTypingDiagnostics.h"

using namespace Qt::Literals::StringLiterals;

QString voiceTypingStageRawText(VoiceTypingStage stage) {
    switch (stage) {
    case VoiceTypingStage::record: return u"record"_s;
    case VoiceTypingStage::audioReadiness: return u"audio_readiness"_s;
    case VoiceTypingStage::captureStarted: return u"capture_started"_s;
    case VoiceTypingStage::liveStreamStarted: return u"live_stream_started"_s;
    case VoiceTypingStage::firstPartialReady: return u"first_partial_ready"_s;
    case VoiceTypingStage::firstConfirmedReady: return u"first_confirmed_ready"_s;
    case VoiceTypingStage::firstTextInserted: return u"first_text_inserted"_s;
    case VoiceTypingStage::liveInputFallback: return u"live_input_fallback"_s;
    case VoiceTypingStage::released: return u"released"_s;
    case VoiceTypingStage::releaseHandled: return u"release_handled"_s;
    case VoiceTypingStage::tailWaitCompleted: return u"tail_wait_completed"_s;
    case VoiceTypingStage::captureStopped: return u"capture_stopped"_s;
    case VoiceTypingStage::queued: return u"queued"_s;
    case VoiceTypingStage::gateAcquired: return u"gate_acquired"_s;
    case VoiceTypingStage::audioDecoded: return u"audio_decoded"_s;
    case VoiceTypingStage::inferenceStarted: return u"inference_started"_s;
    case VoiceTypingStage::inferenceCompleted: return u"inference_completed"_s;
    case VoiceTypingStage::finalReady: return u"final_ready"_s;
    case VoiceTypingStage::resultPersisted: return u"result_persisted"_s;
    case VoiceTypingStage::backendCompleted: return u"backend_completed"_s;
    case VoiceTypingStage::transcribe: return u"transcribe"_s;
    case VoiceTypingStage::cleanup: return u"cleanup"_s;
    case VoiceTypingStage::paste: return u"paste"_s;
    case VoiceTypingStage::pasteIssued: return u"paste_issued"_s;
    case VoiceTypingStage::pasteFallback: return u"paste_fallback"_s;
    case VoiceTypingStage::inputCompleted: return u"input_completed"_s;
    case VoiceTypingStage::completed: return u"completed"_s;
    case VoiceTypingStage::cancelled: return u"cancelled"_s;
    case VoiceTypingStage::failed: return u"failed"_s;
    }
    return {};
}
