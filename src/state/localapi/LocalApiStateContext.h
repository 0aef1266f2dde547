#pragma once

#include <QPointer>

class DiarizationManager;
class DiarizationNoteHost;
class VirevidState;

// What the local API's routes over the state are built from. The state is
// held weakly: a request that outlives it answers "App state unavailable".
// Services the hub does not hand out are added here as a group needs them.
struct LocalApiStateContext {
    QPointer<VirevidState> state;

    // Speaker identification ("speakers.run"): the program's one manager and
    // the note host the detail page runs it through. The manager outlives
    // the state; the host goes with the state, in the same turn, so a task
    // that finds the state after a wait finds the host too. Without a
    // manager no run can start here.
    QPointer<DiarizationManager> diarization{};
    DiarizationNoteHost* speakerNotes = nullptr;
};
