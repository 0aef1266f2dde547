// The app-wide state's operations on its value records: the per-session
// entries of a dictation. GUI thread only.
#include "state/VirevidState.h"

void VirevidState::forgetVoiceTypingSession(const QUuid& sessionID) {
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
