#pragma once

class VirevidState;
struct VirevidStateServices;

// The models slice: backend and model switches, loads, their retries and
// supervision, and re-downloads.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class ModelsState final {
public:
    ModelsState(VirevidState& state, VirevidStateServices& services);
    ~ModelsState();
    ModelsState(const ModelsState&) = delete;
    ModelsState& operator=(const ModelsState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
