#include "state/library/unindexed/OrphanedPlaceholderCleanup.h"

#include "state/VirevidState.h"
#include "core/Log.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "text/StatusPlaceholderTexts.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// An import that runs now still owns its placeholder, even before its audio
// is attached (a reload can run this while an import is in flight).
bool belongsToRunningImport(const Message& note, const VirevidState& state) {
    if (state.mediaImport().activeAudioImportIDs.contains(note.id()))
        return true;
    const auto& transaction = note.audioImportTransaction();
    return transaction && state.mediaImport().activeAudioImportIDs.contains(transaction->transactionID);
}

// The interrupted-import repair runs first and takes every import it can
// judge out of flight; one still in flight has a staged copy whose
// verification is running, and that verification attaches the copy or fails
// the import. Removing the note would lose both the note and its copy.
bool awaitsStagedCopyVerification(const Message& note) {
    const auto& transaction = note.audioImportTransaction();
    return transaction && audioImportStageIsInFlight(transaction->stage);
}

bool isOrphanedPlaceholder(const Message& note, const VirevidState& state) {
    return !note.isDeleted() && processingAudioPlaceholderTexts().contains(note.text()) && !audioFileURL(note)
        && !note.originalVideoURLString() && !note.originalVideoBookmarkData() && !belongsToRunningImport(note, state)
        && !awaitsStagedCopyVerification(note);
}

} // namespace

OrphanedPlaceholderCleanup::OrphanedPlaceholderCleanup(LibraryContext context) : m_context(context) {}

void OrphanedPlaceholderCleanup::cleanupOrphanedProcessingMessages() {
    VirevidState& state = m_context.state;
    // By the note itself, not its id: a live note that shares an orphan's id
    // must stay.
    QSet<const Message*> orphans;
    for (const std::shared_ptr<Message>& note : state.messages())
        if (isOrphanedPlaceholder(*note, state))
            orphans.insert(note.get());
    if (orphans.isEmpty())
        return;
    logLine(u"🧹 Found %1 orphaned 'Processing audio...' message(s), cleaning up..."_s.arg(orphans.size()));

    const QList<std::shared_ptr<Message>> previous = state.messages();
    QList<std::shared_ptr<Message>> kept = previous;
    kept.removeIf([&](const std::shared_ptr<Message>& note) { return orphans.contains(note.get()); });
    state.setMessages(kept);
    state.refreshMessageIndexCaches();
    if (state.library().saveMessages()) {
        logLine(u"✅ Cleaned up orphaned processing messages");
        return;
    }
    state.setMessages(previous);
    state.refreshMessageIndexCaches();
    logLine(u"Deferred orphaned placeholder cleanup because messages.json could not be saved");
}
