#pragma once

#include "state/library/LibraryContext.h"

// Removes the placeholder notes an audio import leaves when it ends before
// its audio was attached: "Processing audio..." (in any of its languages),
// no audio, no source video, not in the Recycle Bin, no import still in
// flight. GUI thread.
class OrphanedPlaceholderCleanup {
public:
    explicit OrphanedPlaceholderCleanup(LibraryContext context);

    void cleanupOrphanedProcessingMessages();

private:
    LibraryContext m_context;
};
