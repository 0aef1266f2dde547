// The final text of a dictation: the same finishing as every other piece of
// recognised text, so a dictation says nothing exactly when a meeting
// window with that text would. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"

std::optional<QString> VoiceTypingState::finishedDictationText(const Message* note) const {
    // A failed transcription leaves its failure text where the transcript
    // would be; its status, not the wording, tells it from speech.
    if (!note || note->transcriptionStatus() == MessageTranscriptionStatus::failed)
        return std::nullopt;
    return m_state.languages().finishChunkText(note->text(), note->timestampedText(), true);
}
