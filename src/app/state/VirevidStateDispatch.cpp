// The app-wide state's side of the transcription dispatch: which gate
// operation a note's transcription takes. GUI thread only.
#include "app/state/VirevidState.h"

#include "library/record/Message.h"

TranscriptionGateOperation VirevidState::transcriptionGateOperation(const Message& note) const {
    if (voiceTypingSessionByMessageID.contains(note.id()))
        return TranscriptionGateOperation::voiceTyping;
    if (note.sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}
