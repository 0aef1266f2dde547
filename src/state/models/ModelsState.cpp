/*
 * Keeps references to the state and services, which must outlive it.
 */
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

ModelsState::ModelsState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

ModelsState::~ModelsState() = default;
