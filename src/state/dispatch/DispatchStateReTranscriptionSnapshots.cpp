// The re-transcription snapshots: a note's transcript kept aside while it is
// transcribed again. GUI thread only.
#include "state/dispatch/DispatchState.h"

#include "state/ReTranscriptionSnapshot.h"
#include "library/record/Message.h"

bool DispatchState::captureReTranscriptionSnapshot(const Message& note) {
    if (reTranscriptionSnapshots.contains(note.id()))
        return false;
    reTranscriptionSnapshots.insert(note.id(),
                                    std::make_shared<ReTranscriptionSnapshot>(ReTranscriptionSnapshot::capture(note)));
    return true;
}

void DispatchState::restoreReTranscriptionSnapshot(const ReTranscriptionSnapshot& snapshot, Message& note) {
    snapshot.restore(note);
}
