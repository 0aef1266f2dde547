#pragma once

#include <QPointer>

#include <functional>

class ModelManager;
class VirevidState;

// What the local API's routes over the state are built from. The state is
// held weakly: a request that outlives it answers "App state unavailable".
// Services the hub does not hand out are added here as a group needs them.
struct LocalApiStateContext {
    QPointer<VirevidState> state;

    // --- The model and language methods --------------------------------------
    // The program's one speech model manager: which models are installed and
    // the Virevid model choice. Without one no model counts as installed.
    QPointer<ModelManager> modelManager;
    // Whether this build can run SenseVoice and Qwen3-ASR at all; an empty
    // function counts as no.
    std::function<bool()> senseVoiceRuntimeAvailable;
    std::function<bool()> qwen3RuntimeAvailable;
};
