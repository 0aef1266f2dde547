#pragma once

#include <QString>

// The repairs of what an interrupted run left behind, run after every load
// that published a list, in this fixed order. Each step saves the index
// itself when it changes notes and defers its work when the save fails.
class LibraryRepairSteps {
public:
    virtual ~LibraryRepairSteps() = default;
    virtual void replayPendingPermanentDeletions() = 0;
    virtual void recoverInterruptedMeetingSessions() = 0;
    virtual void reattachPendingMeetingMicrophoneTracks() = 0;
    virtual void reconcileMeetingMessageMirrors() = 0;
    virtual void recoverInterruptedVideoImports() = 0;
    virtual void recoverInterruptedAudioImports() = 0;
    virtual void recoverUnindexedRecordings() = 0;
    virtual void cleanupOrphanedProcessingMessages() = 0;
    virtual void recoverInterruptedReTranscriptions() = 0;
    virtual void cleanupOrphanedVideoExtractionFiles() = 0;
    // `now` in seconds since 1970.
    virtual void cleanupStaleImportResidue(double now) = 0;
    // Stops a running scan for unindexed recordings; its result is dropped.
    virtual void cancelUnindexedRecovery() = 0;
};
