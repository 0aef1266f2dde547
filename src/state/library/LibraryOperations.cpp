/*
 * Builds the parts that do the library's work and passes each repair step on to one of them or to
 * the meeting services. The steps hold no logic and do not enforce their order, which is up to the
 * caller. The two file clean-ups are coroutines that are started and left to run, so those steps
 * can return before the work is done, and a failure shows only in the log.
 */
#include "state/library/LibraryOperations.h"

#include "state/library/LibraryNeighbours.h"
#include "state/library/housekeeping/LibraryHousekeeping.h"
#include "state/library/imports/ImportLeftovers.h"
#include "state/library/imports/InterruptedImportRecovery.h"
#include "state/library/migration/LegacyEditionMigration.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/PermanentDeletion.h"
#include "state/library/unindexed/OrphanedPlaceholderCleanup.h"
#include "state/library/unindexed/UnindexedRecordingRecovery.h"

#include "core/Log.h"

#include <QCoro/QCoroTask>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The file work of a repair runs on after its step returned; nobody awaits
// it, so nothing may escape it.
QCoro::Task<> finishInBackground(QCoro::Task<qint64> work, QString step) {
    // The await has to stay inside the try, since an exception thrown by the work surfaces there,
    // even after a suspension. Both parameters are taken by value so that they live in the
    // coroutine's frame once the caller has returned.
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        logLine(u"Recovery", u"step=%1 failed detail=%2"_s.arg(step, QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"Recovery", u"step=%1 failed"_s.arg(step));
    }
}

} // namespace

// Housekeeping is handed references to the Recycle Bin and the permanent deletion, so both must
// exist first. Members are initialised in the order the header declares them, not the order
// written here; moving m_housekeeping above either there would dereference an empty pointer.
LibraryOperations::LibraryOperations(const LibraryContext& context, const AudioFileProbe& probe)
    : m_context(context), m_recycleBin(std::make_unique<LibraryRecycleBin>(context)),
      m_deletion(std::make_unique<PermanentDeletion>(context)),
      m_leftovers(std::make_unique<ImportLeftovers>(context, probe)),
      m_importRecovery(std::make_unique<InterruptedImportRecovery>(context, probe)),
      m_unindexed(std::make_unique<UnindexedRecordingRecovery>(context, probe)),
      m_placeholders(std::make_unique<OrphanedPlaceholderCleanup>(context)),
      m_housekeeping(std::make_unique<LibraryHousekeeping>(context, *m_recycleBin, *m_deletion)),
      m_legacyMigration(std::make_unique<LegacyEditionMigration>(context)) {}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares them.
LibraryOperations::~LibraryOperations() = default;

void LibraryOperations::replayPendingPermanentDeletions() {
    m_deletion->replayPendingPermanentDeletions();
}

void LibraryOperations::recoverInterruptedMeetingSessions() {
    m_context.meetings.recoverInterruptedMeetingSessions(m_context.state);
}

void LibraryOperations::reattachPendingMeetingMicrophoneTracks() {
    m_context.meetings.reattachPendingMicrophoneTracks();
}

void LibraryOperations::reconcileMeetingMessageMirrors() {
    m_context.meetings.reconcileMeetingMessageMirrors(m_context.state);
}

void LibraryOperations::recoverInterruptedVideoImports() {
    m_importRecovery->recoverInterruptedVideoImports();
}

void LibraryOperations::recoverInterruptedAudioImports() {
    m_importRecovery->recoverInterruptedAudioImports();
}

void LibraryOperations::recoverUnindexedRecordings() {
    m_unindexed->recoverUnindexedRecordings();
}

void LibraryOperations::cleanupOrphanedProcessingMessages() {
    m_placeholders->cleanupOrphanedProcessingMessages();
}

void LibraryOperations::recoverInterruptedReTranscriptions() {
    m_importRecovery->recoverInterruptedReTranscriptions();
}

void LibraryOperations::cleanupOrphanedVideoExtractionFiles() {
    // Dropping the returned task does not stop it: a QCoro task starts at once and its coroutine
    // runs on detached.
    finishInBackground(m_leftovers->cleanupOrphanedVideoExtractionFiles(), u"cleanupOrphanedVideoExtractionFiles"_s);
}

void LibraryOperations::cleanupStaleImportResidue(double now) {
    finishInBackground(m_leftovers->cleanupStaleImportResidue(now), u"cleanupStaleImportResidue"_s);
}

void LibraryOperations::cancelUnindexedRecovery() {
    m_unindexed->cancelUnindexedRecovery();
}
