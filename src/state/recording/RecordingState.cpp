#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

RecordingState::RecordingState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

RecordingState::~RecordingState() = default;
