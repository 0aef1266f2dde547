#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

EngineRunsState::EngineRunsState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

EngineRunsState::~EngineRunsState() = default;
