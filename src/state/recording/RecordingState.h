#pragma once

class VirevidState;
struct VirevidStateServices;

// The recording slice: the toggle, starting, pausing and stopping a recording,
// the note made from it, interruptions, and note playback.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class RecordingState final {
public:
    RecordingState(VirevidState& state, VirevidStateServices& services);
    ~RecordingState();
    RecordingState(const RecordingState&) = delete;
    RecordingState& operator=(const RecordingState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
