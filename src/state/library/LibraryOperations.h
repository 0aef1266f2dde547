#pragma once

#include "state/library/LibraryContext.h"
#include "state/library/LibraryRepairSteps.h"

#include <memory>

class AudioFileProbe;
class ImportLeftovers;
class InterruptedImportRecovery;
class LegacyEditionMigration;
class LibraryHousekeeping;
class LibraryRecycleBin;
class OrphanedPlaceholderCleanup;
class PermanentDeletion;
class UnindexedRecordingRecovery;

// The library's operations on the app-wide state, built once the state
// exists and gone before it: the Recycle Bin and permanent deletion, the
// repairs of every load in their fixed order, housekeeping and the migration
// out of the earlier edition. GUI thread.
class LibraryOperations final : public LibraryRepairSteps {
public:
    // The probe must outlive the operations and the scans they start.
    LibraryOperations(const LibraryContext& context, const AudioFileProbe& probe);
    ~LibraryOperations() override;
    LibraryOperations(const LibraryOperations&) = delete;
    LibraryOperations& operator=(const LibraryOperations&) = delete;

    LibraryRecycleBin& recycleBin() { return *m_recycleBin; }
    PermanentDeletion& permanentDeletion() { return *m_deletion; }
    ImportLeftovers& importLeftovers() { return *m_leftovers; }
    InterruptedImportRecovery& importRecovery() { return *m_importRecovery; }
    UnindexedRecordingRecovery& unindexedRecovery() { return *m_unindexed; }
    LibraryHousekeeping& housekeeping() { return *m_housekeeping; }
    LegacyEditionMigration& legacyMigration() { return *m_legacyMigration; }

    void replayPendingPermanentDeletions() override;
    void recoverInterruptedMeetingSessions() override;
    void reattachPendingMeetingMicrophoneTracks() override;
    void reconcileMeetingMessageMirrors() override;
    void recoverInterruptedVideoImports() override;
    void recoverInterruptedAudioImports() override;
    void recoverUnindexedRecordings() override;
    void cleanupOrphanedProcessingMessages() override;
    void recoverInterruptedReTranscriptions() override;
    void cleanupOrphanedVideoExtractionFiles() override;
    void cleanupStaleImportResidue(double now) override;
    void cancelUnindexedRecovery() override;

private:
    LibraryContext m_context;
    std::unique_ptr<LibraryRecycleBin> m_recycleBin;
    std::unique_ptr<PermanentDeletion> m_deletion;
    std::unique_ptr<ImportLeftovers> m_leftovers;
    std::unique_ptr<InterruptedImportRecovery> m_importRecovery;
    std::unique_ptr<UnindexedRecordingRecovery> m_unindexed;
    std::unique_ptr<OrphanedPlaceholderCleanup> m_placeholders;
    std::unique_ptr<LibraryHousekeeping> m_housekeeping;
    std::unique_ptr<LegacyEditionMigration> m_legacyMigration;
};
