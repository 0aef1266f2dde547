#pragma once

#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/recycle/PermanentDeletionOutcome.h"
#include "state/library/recycle/PermanentDeletionReport.h"
#include "library/storage/PendingMediaDeletionRecord.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <memory>

class Message;

// Deleting notes for ever, from the Recycle Bin only, as a two-phase commit:
// a durable marker of what goes, then the index without the notes, then the
// files. The replay at every load finishes what a cut left behind. GUI
// thread; only the file removal after a saved index leaves it.
//
// The store and the meeting services outlive every operation: a removal
// running on the thread pool uses them and nothing else.
class PermanentDeletion {
public:
    explicit PermanentDeletion(LibraryContext context);

    QCoro::Task<PermanentDeletionReport> permanentlyDeleteNotes(QList<std::shared_ptr<Message>> notes);
    QCoro::Task<PermanentDeletionOutcome> permanentlyDeleteFromRecycleBin(QUuid id);
    QCoro::Task<PermanentDeletionOutcome> emptyRecycleBin();
    // Notes 30 calendar days in the bin (local time); a note without a
    // deletion time gets the current one and expires 30 days later.
    QCoro::Task<void> purgeExpiredRecycleBinNotes();
    // On the thread pool: each plan's session folder, then each marker's
    // files, each only through the owner's own checks. The ids of the notes
    // whose clean-up did not finish; their markers stay for the replay.
    // Takes the services by reference rather than through this object, which
    // the awaited save before it may have outlived.
    static QCoro::Task<QSet<QUuid>> removeCommittedMediaOffThread(TranscriptStorage& storage,
                                                                  MeetingLibraryServices& meetings,
                                                                  QList<MeetingSessionDeletionPlan> plans,
                                                                  QList<PendingMediaDeletionRecord> markers);
    // Playback, transcription, an import, speaker identification or a
    // meeting re-transcription works on the note now.
    bool isMessageActivelyOwned(const QUuid& id) const;
    // Checks every marker on disk against the index again and finishes what
    // it may; a conflicting marker stays on disk and is logged at every run.
    void replayPendingPermanentDeletions();

private:
    LibraryContext m_context;
};
