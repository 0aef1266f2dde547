/*
 * Passes the meeting coordinator's questions and requests on to the app-wide state through a weak
 * pointer that is tested before each use. Once the state is gone, queries give fixed fallback
 * answers and requests do nothing or report failure. The two coroutines take their own copy of the
 * pointer and do not touch this object again after they suspend.
 */
#include "state/meeting/VirevidMeetingAppState.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/models/ModelsState.h"
#include "state/VirevidStateServices.h"
#include "state/library/FirstNoteWithID.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "recognition/NoteFollowUpWork.h"

#include <QCoro/QCoroTask>

VirevidMeetingAppState::VirevidMeetingAppState(VirevidState& state) : m_state(&state) {}

bool VirevidMeetingAppState::isAvailable() const {
    return !m_state.isNull();
}

bool VirevidMeetingAppState::isRecording() const {
    return m_state && m_state->isRecording();
}

// The one query that falls back to true: sounds count as enabled when there is no state to ask.
bool VirevidMeetingAppState::isSoundEffectsEnabled() const {
    return !m_state || m_state->isSoundEffectsEnabled();
}

qint64 VirevidMeetingAppState::pendingModelSwitchCount() const {
    return m_state ? m_state->models().pendingModelSwitchCount : 0;
}

QString VirevidMeetingAppState::activeBackend() const {
    return m_state ? m_state->activeBackend() : QString();
}

std::shared_ptr<Message> VirevidMeetingAppState::message(const QUuid& id) const {
    if (!m_state)
        return nullptr;
    return firstNoteWithID(m_state->messages(), id);
}

bool VirevidMeetingAppState::hasActiveMessage(const QUuid& id) const {
    return m_state && m_state->hasActiveMessage(id);
}

bool VirevidMeetingAppState::appendMessage(std::shared_ptr<Message> message) {
    if (!m_state)
        return false;
    // The list is changed as a local copy and handed back through the setter; the index caches are
    // refreshed after that, once the new note is in.
    auto notes = m_state->messages();
    notes.append(std::move(message));
    m_state->setMessages(std::move(notes));
    m_state->refreshMessageIndexCaches();
    return true;
}

QCoro::Task<bool> VirevidMeetingAppState::saveMessagesAwaited() {
    QPointer<VirevidState> state = m_state;
    if (!state)
        co_return false;
    QCoro::Task<bool> saving = state->library().saveMessagesInBackground();
    co_return co_await std::move(saving);
}

void VirevidMeetingAppState::generateAutoTitleIfEnabled(const QUuid& id) {
    if (m_state)
        m_state->services().followUpWork.generateAutoTitleIfEnabled(id);
}

QCoro::Task<MeetingChunkTranscriptionOutcome> VirevidMeetingAppState::transcribeMeetingChunkGated(
    std::vector<float> samples) {
    QPointer<VirevidState> state = m_state;
    if (!state)
        co_return MeetingChunkTranscriptionOutcome::failed();
    QCoro::Task<MeetingChunkTranscriptionOutcome> gated =
        state->meetings().transcribeMeetingChunkGated(std::move(samples));
    co_return co_await std::move(gated);
}

void VirevidMeetingAppState::setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) {
    // ensureMeetingParakeetContextLoaded counts its reloads under this token when no meeting
    // session is active; nullopt clears it.
    if (m_state)
        m_state->meetings().meetingReTranscriptionBudgetToken = token;
}
