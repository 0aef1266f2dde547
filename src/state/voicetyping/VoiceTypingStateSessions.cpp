// The dictation sessions as recording control sees them: which session is
// current, the note bound to it, and the calls forwarded to voice typing.
// GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "library/record/Message.h"
#include "voicetyping/VoiceTypingControl.h"
#include "state/recording/RecordingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

bool VoiceTypingState::isVoiceTypingSessionCurrent(const std::optional<QUuid>& fnSessionID,
                                                   const std::optional<QUuid>& shortcutSessionID) const {
    // Each id is compared with its own slot: a trigger-key session is not
    // current because a shortcut session happens to carry the same id, and
    // an id compared with an empty slot is not current.
    if (fnSessionID && fnSessionID != this->fnSessionID)
        return false;
    if (shortcutSessionID && shortcutSessionID != shortcutVoiceTypingSessionID)
        return false;
    return true;
}

void VoiceTypingState::attachVoiceTypingSession(const Message& note, const std::optional<QUuid>& sessionAtStop) {
    if (note.sourceType() != MessageSourceType::fnQuick)
        return;
    if (const std::optional<QUuid> session =
            sessionAtStop ? sessionAtStop : m_state.recording().currentRecordingVoiceTypingSessionID)
        voiceTypingSessionByMessageID.insert(note.id(), *session);
}

std::shared_ptr<Message> VoiceTypingState::voiceTypingMessage(const QUuid& sessionID) const {
    std::optional<QUuid> noteID;
    for (auto entry = voiceTypingSessionByMessageID.cbegin(); entry != voiceTypingSessionByMessageID.cend(); ++entry) {
        if (entry.value() == sessionID) {
            noteID = entry.key();
            break;
        }
    }
    if (!noteID)
        return nullptr;
    for (const std::shared_ptr<Message>& note : m_state.messages()) {
        if (note->id() == *noteID)
            return note->isDeleted() ? nullptr : note;
    }
    return nullptr;
}

void VoiceTypingState::clearVoiceTypingSessionState(const QUuid& sessionID) {
    forgetVoiceTypingSession(sessionID);
}

