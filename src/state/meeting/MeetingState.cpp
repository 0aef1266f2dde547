/*
 * Keeps references to the app state and its services, which must outlive this object, and reads
 * meeting availability from the platform features.
 */
#include "state/meeting/MeetingState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "platform/os/OsFeatures.h"

MeetingState::MeetingState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {}

MeetingState::~MeetingState() = default;

bool MeetingState::meetingsAvailable() const {
    return m_services.osFeatures.meetingCaptureAvailable();
}
