#include "state/meeting/VirevidMeetingAppState.h"

#include "state/VirevidState.h"

VirevidMeetingAppState::VirevidMeetingAppState(VirevidState& state) : m_state(&state) {}

bool VirevidMeetingAppState::isAvailable() const {
    return !m_state.isNull();
}

bool VirevidMeetingAppState::isRecording() const {
    return m_state && m_state->isRecording();
}

bool VirevidMeetingAppState::isSoundEffectsEnabled() const {
    return !m_state || m_state->isSoundEffectsEnabled();
}

qint64 VirevidMeetingAppState::pendingModelSwitchCount() const {
    return m_state ? m_state->pendingModelSwitchCount : 0;
}

QString VirevidMeetingAppState::activeBackend() const {
    return m_state ? m_state->activeBackend() : QString();
}
