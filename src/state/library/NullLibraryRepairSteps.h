/*
 * Answers the repair steps with empty bodies, so a load can run its whole repair sequence without
 * changing a note or a file. It holds no state, needs no order of calls, and has no running scan
 * to cancel.
 */
#pragma once

#include "state/library/LibraryRepairSteps.h"

// Until the repair components are wired in, a load publishes its list and
// repairs nothing.
class NullLibraryRepairSteps final : public LibraryRepairSteps {
public:
    void replayPendingPermanentDeletions() override {}
    void recoverInterruptedMeetingSessions() override {}
    void reattachPendingMeetingMicrophoneTracks() override {}
    void reconcileMeetingMessageMirrors() override {}
    void recoverInterruptedVideoImports() override {}
    void recoverInterruptedAudioImports() override {}
    void recoverUnindexedRecordings() override {}
    void cleanupOrphanedProcessingMessages() override {}
    void recoverInterruptedReTranscriptions() override {}
    void cleanupOrphanedVideoExtractionFiles() override {}
    void cleanupStaleImportResidue(double) override {}
    void cancelUnindexedRecovery() override {}
};
