// The app-wide state's side of the transcription dispatch: which gate
// operation a note's transcription takes. GUI thread only.
#include "app/state/VirevidState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

TranscriptionGateOperation VirevidState::transcriptionGateOperation(const Message& note) const {
    if (voiceTypingSessionByMessageID.contains(note.id()))
        return TranscriptionGateOperation::voiceTyping;
    if (note.sourceType() == MessageSourceType::recorded)
        return TranscriptionGateOperation::recordingTranscription;
    return TranscriptionGateOperation::fileTranscription;
}

QCoro::Task<void> VirevidState::transcribeMessage(std::shared_ptr<Message>, std::optional<QUuid>, QUrl, bool) {
    co_return;
}

QCoro::Task<void> VirevidState::runGatedTranscription(std::shared_ptr<Message>, std::optional<QUuid>, QUrl, bool) {
    co_return;
}

QCoro::Task<void> VirevidState::runParakeetTranscription(QUrl) {
    co_return;
}

QCoro::Task<void> VirevidState::runSenseVoiceTranscription(QUrl) {
    co_return;
}

QCoro::Task<void> VirevidState::runQwen3ASRTranscription(QUrl) {
    co_return;
}
