#include "app/ApplicationMeetings.h"

#include "meeting/coordinator/MeetingCoordinator.h"

bool AttachedMeetingAppState::isRecording() const {
    return m_state ? m_state->isRecording() : m_none.isRecording();
}

bool AttachedMeetingAppState::isSoundEffectsEnabled() const {
    return m_state ? m_state->isSoundEffectsEnabled() : m_none.isSoundEffectsEnabled();
}

bool CoordinatorMeetingLibraryServices::isCapturing() const {
    return m_coordinator.isCapturing() || m_coordinator.isSessionBusy();
}

QSet<QUuid> CoordinatorMeetingLibraryServices::reTranscribingMessageIDs() const {
    return m_coordinator.reTranscribingMessageIDs();
}

ApplicationMeetings::ApplicationMeetings(const Services& services)
    : m_coordinator(std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
          m_detector, m_capture, m_settings, m_prompt, m_panel, m_panels, m_store, m_pipelines, m_livePreviews,
          services.sleepHold, services.defaults, m_appState, services.clock, services.timers})),
      m_library(std::make_unique<CoordinatorMeetingLibraryServices>(*m_coordinator)) {}

ApplicationMeetings::~ApplicationMeetings() {
    // The library's services ask the coordinator; the coordinator's
    // neighbours are members declared before it and go after it.
    m_library.reset();
    m_coordinator.reset();
}
