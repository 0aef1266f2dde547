/*
 * Ties the slice to the state and services, which must outlive it.
 */
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

LibraryState::LibraryState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

LibraryState::~LibraryState() = default;
