/*
 * Binds the slice to the app state and its services, and fixes its capability service and engine
 * pointers for its lifetime.
 */
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"

SystemSpeechState::SystemSpeechState(VirevidState& state, VirevidStateServices& services)
    : appleSpeechCapabilityService(services.appleSpeechCapabilityService), appleSpeechEngine(services.appleSpeechEngine),
      m_state(state), m_services(services) {}

SystemSpeechState::~SystemSpeechState() = default;
