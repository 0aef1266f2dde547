// The model loads of the local engines under one supervision. GUI thread
// only; the engine objects load off it.
#include "app/state/VirevidState.h"

void VirevidState::loadVirevidModel() {}

void VirevidState::loadParakeetModel(bool) {}
