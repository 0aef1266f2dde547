#pragma once

class VirevidState;
struct VirevidStateServices;

// The dispatch slice: the transcription gate and admission of a note, the
// outcomes of a run, re-transcription and timestamp recovery.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class DispatchState final {
public:
    DispatchState(VirevidState& state, VirevidStateServices& services);
    ~DispatchState();
    DispatchState(const DispatchState&) = delete;
    DispatchState& operator=(const DispatchState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
