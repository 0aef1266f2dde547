#pragma once

class VirevidState;

// Marks the note index as read, as the deferred start-up leaves it once the
// library has loaded. Compiled once here, so that the scenes that set a state
// up need not include the library slice.
void markMessageIndexLoaded(VirevidState& state);
