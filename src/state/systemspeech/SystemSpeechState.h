#pragma once

class VirevidState;
struct VirevidStateServices;

// The system speech slice: its route decision, capability, assets, file and
// live runs, and the status bypass.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class SystemSpeechState final {
public:
    SystemSpeechState(VirevidState& state, VirevidStateServices& services);
    ~SystemSpeechState();
    SystemSpeechState(const SystemSpeechState&) = delete;
    SystemSpeechState& operator=(const SystemSpeechState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
