#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"

SystemSpeechState::SystemSpeechState(VirevidState& state, VirevidStateServices& services) : m_state(state), m_services(services) {}

SystemSpeechState::~SystemSpeechState() = default;
