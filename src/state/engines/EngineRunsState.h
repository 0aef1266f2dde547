#pragma once

class VirevidState;
struct VirevidStateServices;

// The engine-runs slice: the shared run frame and the runs of a note on
// Virevid, Parakeet, SenseVoice and Qwen3-ASR.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class EngineRunsState final {
public:
    EngineRunsState(VirevidState& state, VirevidStateServices& services);
    ~EngineRunsState();
    EngineRunsState(const EngineRunsState&) = delete;
    EngineRunsState& operator=(const EngineRunsState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
