#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ReattachTrackState = MeetingSessionJournal::TrackState;

// Journals up to this size are looked at before they are decoded; a larger
// one (or one the bounded reader refuses) simply goes to the full read.
constexpr qint64 kReattachPeekLimit = 1024 * 1024;

// True only when the journal's bytes cannot decode to a pending one: a
// pending journal holds the texts "messageCommitted" and "writing" as JSON
// strings, which appear verbatim unless written with \u escapes. A load
// passes every session folder through here, and a one-hour meeting's
// journal takes far longer to decode than to search.
bool reattachJournalCannotBePending(const QString& folder, FileOps& ops) {
    QByteArray bytes;
    try {
        bytes = readBoundedMeetingFile(folder + u'/' + QString::fromUtf16(kMeetingJournalFileName),
                                       kReattachPeekLimit, ops);
    } catch (const MeetingStoreError&) {
        return false;
    }
    if (bytes.contains("\\u"))
        return false;
    return !bytes.contains("\"messageCommitted\"") || !bytes.contains("\"writing\"");
}

QString reattachSessionText(const QUuid& sessionID) {
    return sessionID.toString(QUuid::WithoutBraces).toUpper();
}

// Whether anything is at the resolved path. A call that fails for any other
// reason than absence counts as something there: a file that cannot even be
// looked at is recorded invalid, never missing.
bool reattachFileIsThere(const QString& path, FileOps& ops) {
    struct stat info {};
    if (ops.lstat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

// The receipt of a track that recorded none: what the file holds now is all
// that is known of it, so it is taken as it stands rather than reconciled
// against a transport that was never reported.
MeetingTrackCaptureReceipt freshReattachReceipt(const std::optional<MeetingAudioRecovery::Inspection>& inspection) {
    MeetingTrackCaptureReceipt receipt;
    receipt.requested = true;
    receipt.transport = MeetingTrackTransportReceipt::empty();
    receipt.acoustic = MeetingTrackAcousticReceipt{};
    MeetingTrackFileReceipt file;
    if (inspection) {
        file.writerState = MeetingTrackWriterState::interrupted;
        file.byteCount = inspection->byteCount;
        file.decodedSampleFrameCount = inspection->frameCount;
        file.decodedSampleRate = inspection->sampleRate;
        file.decodedDurationSeconds = inspection->duration;
        file.recoverySource = MeetingTrackRecoverySource::primary;
    } else {
        file.writerState = MeetingTrackWriterState::failed;
        file.recoverySource = MeetingTrackRecoverySource::none;
    }
    receipt.file = file;
    receipt.coverage = MeetingTrackCoverage::legacyUnknown;
    return receipt;
}

} // namespace

MeetingSessionStore::PendingMicrophoneReattachResult
MeetingTranscriptStorage::reattachPendingMicrophoneTrack(const QString& folder) {
    FileOps& ops = m_services.files;
    if (reattachJournalCannotBePending(folder, ops))
        return PendingMicrophoneReattachResult::notPending;
    MeetingSessionJournal journal;
    try {
        journal = readMeetingSessionJournal(folder, ops);
    } catch (const MeetingStoreError&) {
        return PendingMicrophoneReattachResult::notPending;
    }
    if (journal.lifecycle != MeetingSessionJournal::Lifecycle::messageCommitted || !journal.microphoneTrack ||
        journal.microphoneTrack->state != ReattachTrackState::writing)
        return PendingMicrophoneReattachResult::notPending;
    // The writer may still be adding to the file; the next call retries.
    if (m_writerPendingSessionIDs.contains(journal.sessionID) || m_activeCaptureSessionIDs.contains(journal.sessionID))
        return PendingMicrophoneReattachResult::stillQuarantined;
    // Taken before the file is inspected, not just before the write: a
    // writer that claims the folder while the inspection runs (a checkpoint
    // from the thread pool) has the newer journal, and the update made from
    // the one read here must give way to it.
    const std::int64_t generation = nextPathGeneration(folder);

    MeetingSessionJournal::TrackRecord track = *journal.microphoneTrack;
    const std::optional<QString> file = resolveSessionFile(track.relativePath, folder);
    const std::optional<MeetingAudioRecovery::Inspection> inspection = inspectTrackFile(file);
    const bool readable = inspection.has_value();

    if (!track.captureReceipt) {
        track.captureReceipt = freshReattachReceipt(inspection);
    } else {
        MeetingTrackCaptureReceipt receipt = *track.captureReceipt;
        // A receipt taken while the writer was open says nothing about how
        // the file ended; the writer was cut off, and the reconciliation
        // keeps this writer state beside the facts it reads from the file.
        if (!receipt.file || receipt.file->writerState == MeetingTrackWriterState::writing) {
            MeetingTrackFileReceipt interrupted;
            interrupted.writerState = MeetingTrackWriterState::interrupted;
            interrupted.recoverySource = MeetingTrackRecoverySource::none;
            receipt.file = interrupted;
        }
        track.captureReceipt = reconcileTrackCaptureReceipt(
            receipt, file, inspection,
            readable ? MeetingTrackRecoverySource::primary : MeetingTrackRecoverySource::none, ops);
    }

    if (readable) {
        track.state = ReattachTrackState::valid;
        track.byteCount = inspection->byteCount;
        track.duration = inspection->duration;
    } else if (!file) {
        track.state = ReattachTrackState::missing;
    } else {
        track.state = reattachFileIsThere(*file, ops) ? ReattachTrackState::invalid : ReattachTrackState::missing;
    }
    journal.microphoneTrack = track;
    journal.updatedAt = now();

    const QString sessionText = reattachSessionText(journal.sessionID);
    bool persisted = false;
    try {
        persisted = performIfCurrentPathGeneration(journal, folder, generation);
    } catch (const MeetingStoreError&) {
    }
    // Left as it was, the track stays pending and a later load retries it;
    // the manifest is not touched before the journal says the file is there.
    if (!persisted) {
        logLine(u"MeetingStorage", u"Pending mic re-attach could not persist the journal for "_s + sessionText);
        return PendingMicrophoneReattachResult::stillQuarantined;
    }

    if (!readable) {
        logLine(u"MeetingStorage", u"Pending mic track for "_s + sessionText + u" closed unreadable — recorded as "_s +
                                       rawText(track.state));
        return PendingMicrophoneReattachResult::unreadable;
    }

    // Loaded after the journal write, so the transcript takes its microphone
    // file from the journal's now valid track and the save records it.
    std::optional<MeetingTranscript> transcript;
    try {
        transcript = loadManifest(folder, std::optional<QUuid>(journal.sessionID));
    } catch (const MeetingStoreError&) {
    }
    if (transcript) {
        try {
            saveManifest(*transcript, folder);
        } catch (const MeetingStoreError& error) {
            logLine(u"MeetingStorage", u"Pending mic re-attach: manifest save failed "_s + error.userText());
        }
    }
    logLine(u"MeetingStorage", u"Re-attached pending mic track for "_s + sessionText);
    return PendingMicrophoneReattachResult::reattached;
}

void MeetingTranscriptStorage::reattachPendingMicrophoneTracks() {
    for (const QString& folder : sessionFolders())
        reattachPendingMicrophoneTrack(folder);
}
