/*
 * Binds the slice to the state and services, which must outlive it.
 */
#include "state/dispatch/DispatchState.h"

#include "state/VirevidState.h"

DispatchState::DispatchState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

DispatchState::~DispatchState() = default;
