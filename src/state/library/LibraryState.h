#pragma once

class VirevidState;
struct VirevidStateServices;

// The library slice: saving the note index, storage and its categories, the Recycle Bin,
// housekeeping, and edits with their display projection.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class LibraryState final {
public:
    LibraryState(VirevidState& state, VirevidStateServices& services);
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
