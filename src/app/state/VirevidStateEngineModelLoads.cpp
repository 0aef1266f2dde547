// The SenseVoice and Qwen3-ASR model loads under the shared supervision.
// GUI thread only; the engine objects load off it.
#include "app/state/VirevidState.h"

void VirevidState::loadSenseVoiceModel() {}

void VirevidState::loadQwen3ASRModel(bool) {}
