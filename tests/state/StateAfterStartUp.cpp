/*
 * Sets the loaded flag directly on the library slice, reading no index.
 */
#include "StateAfterStartUp.h"

#include "state/VirevidState.h"
#include "state/library/LibraryState.h"

void markMessageIndexLoaded(VirevidState& state) {
    state.library().hasLoadedMessageIndex = true;
}
