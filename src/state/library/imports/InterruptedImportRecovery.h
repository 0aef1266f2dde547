#pragma once

#include "library/receipts/OwnedAudioImportReceipt.h"
#include "state/library/LibraryContext.h"
#include "state/library/imports/ImportLeftovers.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AudioFileProbe;
class Message;

// Brings notes that an interrupted run left in an intermediate state into a
// final one: video and audio imports become retryable (or failed when their
// media is gone), re-transcribed notes and meetings get their committed text
// back. Runs at start-up and after every reload. GUI thread; only the
// fingerprint of a staged file is taken on the thread pool, and its result
// is applied back here.
class InterruptedImportRecovery {
public:
    explicit InterruptedImportRecovery(LibraryContext context);
    InterruptedImportRecovery(LibraryContext context, const AudioFileProbe& probe);
    ~InterruptedImportRecovery();
    InterruptedImportRecovery(const InterruptedImportRecovery&) = delete;
    InterruptedImportRecovery& operator=(const InterruptedImportRecovery&) = delete;

    void recoverInterruptedVideoImports();
    // May start verifications of staged files that end in
    // applyStagedAudioVerification.
    void recoverInterruptedAudioImports();
    // The outcome of one verification; `receipt` none when the staged file's
    // fingerprint could not be taken. Changes nothing when the import went
    // on meanwhile (another generation or a stage no longer in flight).
    void applyStagedAudioVerification(const QUuid& messageID, const QUuid& transactionID, quint64 generation,
                                      const QString& stagedFile,
                                      const std::optional<OwnedAudioImportReceipt>& receipt);
    void recoverInterruptedReTranscriptions();
    // The number of meeting notes changed; the caller saves.
    int restoreInterruptedMeetingReTranscriptions();
    // A note whose first transcription was cut off mid-run (dispatched, or
    // left waiting for its model, no transcript yet, its audio still there)
    // becomes a failed one the user can transcribe again; false when the
    // note is not such a note. The caller saves.
    bool markInterruptedFirstTranscription(Message& note) const;
    // The note card still shows the video import as running.
    bool isVideoImportBusy(const Message& note) const;

private:
    LibraryContext m_context;
    ImportLeftovers m_leftovers;
    // Verifications still running hold this weakly and do nothing once it is gone.
    std::shared_ptr<InterruptedImportRecovery*> m_self;
};
