#pragma once

#include <QPointer>

#include <functional>

class DiarizationManager;
class DiarizationNoteHost;
class ModelManager;
class VirevidState;

// What the local API's routes over the state are built from. The state is
// held weakly: a request that outlives it answers "App state unavailable".
// Services the hub does not hand out are added here as a group needs them;
// each with a default, so that a context can be written with the state alone.
struct LocalApiStateContext {
    QPointer<VirevidState> state;

    // --- The model and language methods --------------------------------------
    // The program's one speech model manager: which models are installed and
    // the Virevid model choice. Without one no model counts as installed.
    QPointer<ModelManager> modelManager{};
    // Whether this build can run SenseVoice and Qwen3-ASR at all; an empty
    // function counts as no.
    std::function<bool()> senseVoiceRuntimeAvailable{};
    std::function<bool()> qwen3RuntimeAvailable{};

    // --- Speaker identification ("speakers.run") ------------------------------
    // The program's one manager and the note host the detail page runs it
    // through. The manager outlives the state; the host goes with the state,
    // in the same turn, so a task that finds the state after a wait finds the
    // host too. Without a manager no run can start here.
    QPointer<DiarizationManager> diarization{};
    DiarizationNoteHost* speakerNotes = nullptr;
};
