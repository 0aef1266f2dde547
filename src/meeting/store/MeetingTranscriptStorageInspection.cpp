#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "meeting/store/MeetingSystemTrackSelection.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using Inspection = MeetingAudioRecovery::Inspection;

// The live windows may fall this far short of a track (a fifth of it, at
// most ten seconds): the open tail a kill leaves untranscribed.
constexpr double kUncoveredTailShare = 0.2;
constexpr double kUncoveredTailCeilingSeconds = 10.0;

bool inspectionGateAdmits(Journal::Lifecycle lifecycle) {
    switch (lifecycle) {
    case Journal::Lifecycle::preparing:
    case Journal::Lifecycle::recording:
    case Journal::Lifecycle::stopping:
    case Journal::Lifecycle::terminationRequested:
    case Journal::Lifecycle::needsAttention:
        return true;
    case Journal::Lifecycle::mediaFinalized:
    case Journal::Lifecycle::messageCommitted:
    case Journal::Lifecycle::discardedByUser:
        return false;
    }
    return false;
}

// Anything at `path`, as the receipt's verdict decides it: stat follows a
// link (a dangling one is nothing), and a stat that fails for another reason
// than absence counts as something there, so an unreadable file is invalid,
// never missing.
bool inspectedFileExists(const std::optional<QString>& path, FileOps& ops) {
    if (!path)
        return false;
    struct stat info {};
    if (ops.stat(QFile::encodeName(*path).constData(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

// The receipt a journal written before capture receipts existed is given:
// nothing known of the capture, only what the file holds.
MeetingTrackCaptureReceipt inspectionLegacyReceipt(const std::optional<QString>& sourceDisplayName,
                                                const std::optional<Inspection>& inspection,
                                                MeetingTrackRecoverySource source) {
    MeetingTrackCaptureReceipt receipt;
    receipt.requested = true;
    receipt.sourceDisplayName = sourceDisplayName;
    receipt.transport = MeetingTrackTransportReceipt::empty();
    receipt.coverage = MeetingTrackCoverage::legacyUnknown;
    MeetingTrackFileReceipt file;
    if (inspection) {
        file.writerState = MeetingTrackWriterState::interrupted;
        file.byteCount = inspection->byteCount;
        file.decodedSampleFrameCount = inspection->frameCount;
        file.decodedSampleRate = inspection->sampleRate;
        file.decodedDurationSeconds = inspection->duration;
        file.recoverySource = source;
    } else {
        file.writerState = MeetingTrackWriterState::failed;
        file.recoverySource = MeetingTrackRecoverySource::none;
    }
    receipt.file = file;
    return receipt;
}

// A checkpoint's receipt says its writer was still writing; after the cut
// it was interrupted. Writer states the capture settled are kept.
MeetingTrackCaptureReceipt inspectionInterruptedFileReceipt(MeetingTrackCaptureReceipt receipt) {
    if (!receipt.file || receipt.file->writerState == MeetingTrackWriterState::writing) {
        MeetingTrackFileReceipt file;
        file.writerState = MeetingTrackWriterState::interrupted;
        file.recoverySource = MeetingTrackRecoverySource::none;
        receipt.file = file;
    }
    return receipt;
}

// The receipt of a track none of whose files reads. `decidingFile` is the
// file whose presence tells invalid from missing.
MeetingTrackCaptureReceipt inspectionUnreadableReceipt(MeetingTrackCaptureReceipt receipt, bool anyFileResolved,
                                                    const std::optional<QString>& decidingFile, FileOps& ops) {
    receipt = inspectionInterruptedFileReceipt(std::move(receipt));
    const MeetingTrackWriterState writerState = receipt.file->writerState;
    receipt.file = MeetingTrackFileReceipt{};
    receipt.file->writerState = writerState;
    receipt.file->recoverySource = MeetingTrackRecoverySource::none;
    if (!receipt.requested || receipt.coverage == MeetingTrackCoverage::unavailable)
        receipt.coverage = MeetingTrackCoverage::unavailable;
    else if (!anyFileResolved)
        receipt.coverage = MeetingTrackCoverage::missing;
    else
        receipt.coverage = inspectedFileExists(decidingFile, ops) ? MeetingTrackCoverage::invalid
                                                                  : MeetingTrackCoverage::missing;
    return receipt;
}

void inspectionTakeReadableFile(Journal::TrackRecord& track, const QString& file, const Inspection& inspection) {
    track.relativePath = QFileInfo(file).fileName();
    track.state = Journal::TrackState::valid;
    track.byteCount = inspection.byteCount;
    track.duration = inspection.duration;
}

struct InspectedSystemTrack {
    bool readable = false;
    bool usedRecoveryPCM = false;
};

InspectedSystemTrack reconcileInterruptedSystemTrack(MeetingTranscriptStorage& store, Journal::TrackRecord& track,
                                                   const QString& appName, const QString& folder) {
    FileOps& ops = store.files();
    if (track.state == Journal::TrackState::unavailable) {
        if (track.captureReceipt)
            track.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
        return {};
    }

    const std::optional<QString> primaryFile = store.resolveSessionFile(track.relativePath, folder);
    const std::optional<Inspection> primaryInspection = store.inspectTrackFile(primaryFile);
    const std::optional<QString> recoveryFile =
        track.recoveryRelativePath ? store.resolveSessionFile(*track.recoveryRelativePath, folder) : std::nullopt;
    const std::optional<Inspection> recoveryInspection = store.inspectTrackFile(recoveryFile);

    if (track.captureReceipt && primaryFile) {
        const bool primaryFinished =
            track.captureReceipt->file && track.captureReceipt->file->writerState == MeetingTrackWriterState::finished;
        const MeetingSystemTrackSelection selection =
            selectMeetingSystemTrack(*track.captureReceipt, *primaryFile, primaryInspection, primaryFinished,
                                     recoveryFile, recoveryInspection, ops);
        if (selection.isReadable()) {
            inspectionTakeReadableFile(track, *selection.fileURL, *selection.inspection);
            track.captureReceipt = selection.receipt;
            return {true, selection.usedRecovery};
        }
    }

    if (!track.captureReceipt && primaryInspection) {
        inspectionTakeReadableFile(track, *primaryFile, *primaryInspection);
        track.captureReceipt = inspectionLegacyReceipt(appName, primaryInspection, MeetingTrackRecoverySource::primary);
        return {true, false};
    }
    if (recoveryInspection) {
        inspectionTakeReadableFile(track, *recoveryFile, *recoveryInspection);
        track.captureReceipt =
            track.captureReceipt
                ? reconcileTrackCaptureReceipt(inspectionInterruptedFileReceipt(*track.captureReceipt), recoveryFile,
                                               recoveryInspection, MeetingTrackRecoverySource::systemRecoveryPCM, ops)
                : inspectionLegacyReceipt(appName, recoveryInspection, MeetingTrackRecoverySource::systemRecoveryPCM);
        return {true, true};
    }
    if (primaryInspection) {
        // Without a receipt the first fallback took it, so there is one here.
        inspectionTakeReadableFile(track, *primaryFile, *primaryInspection);
        track.captureReceipt =
            reconcileTrackCaptureReceipt(inspectionInterruptedFileReceipt(*track.captureReceipt), primaryFile,
                                         primaryInspection, MeetingTrackRecoverySource::primary, ops);
        return {true, false};
    }

    track.state = inspectedFileExists(primaryFile, ops) || inspectedFileExists(recoveryFile, ops)
                      ? Journal::TrackState::invalid
                      : Journal::TrackState::missing;
    track.captureReceipt =
        track.captureReceipt
            ? inspectionUnreadableReceipt(*track.captureReceipt, primaryFile || recoveryFile,
                                       primaryFile ? primaryFile : recoveryFile, ops)
            : inspectionLegacyReceipt(appName, std::nullopt, MeetingTrackRecoverySource::none);
    return {};
}

void reconcileInterruptedMicrophoneTrack(MeetingTranscriptStorage& store, Journal::TrackRecord& track,
                                         const QString& folder) {
    FileOps& ops = store.files();
    if (track.state == Journal::TrackState::unavailable) {
        if (track.captureReceipt)
            track.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
        return;
    }
    const std::optional<QString> file = store.resolveSessionFile(track.relativePath, folder);
    const std::optional<Inspection> inspection = store.inspectTrackFile(file);
    if (inspection) {
        inspectionTakeReadableFile(track, *file, *inspection);
        track.captureReceipt =
            track.captureReceipt
                ? reconcileTrackCaptureReceipt(inspectionInterruptedFileReceipt(*track.captureReceipt), file,
                                               inspection, MeetingTrackRecoverySource::primary, ops)
                : inspectionLegacyReceipt(std::nullopt, inspection, MeetingTrackRecoverySource::primary);
        return;
    }
    track.state = inspectedFileExists(file, ops) ? Journal::TrackState::invalid : Journal::TrackState::missing;
    track.captureReceipt = track.captureReceipt
                               ? inspectionUnreadableReceipt(*track.captureReceipt, file.has_value(), file, ops)
                               : inspectionLegacyReceipt(std::nullopt, std::nullopt, MeetingTrackRecoverySource::none);
}

bool inspectionLacksRequestedCoverage(const std::optional<MeetingTrackCaptureReceipt>& receipt) {
    if (!receipt || !receipt->requested)
        return false;
    return receipt->coverage == MeetingTrackCoverage::incomplete ||
           receipt->coverage == MeetingTrackCoverage::missing || receipt->coverage == MeetingTrackCoverage::invalid;
}

// Whether the live windows reach close enough to the track's end that the
// text of the cut-off tail is all that is missing.
bool inspectionWindowsCoverTrack(const Journal::TrackRecord& track) {
    const double duration = track.duration.value_or(0);
    if (!std::isfinite(duration) || duration <= 0)
        return false;
    const double covered =
        liveWindowCoverageSeconds(track.liveTranscriptionWindows.value_or(QList<Journal::LiveTranscriptionWindow>{}));
    return duration <= covered + std::min(kUncoveredTailShare * duration, kUncoveredTailCeilingSeconds);
}

} // namespace

MeetingSessionJournal MeetingTranscriptStorage::inspectRecoverableSession(const MeetingSessionJournal& journal,
                                                                          const QString& folder) {
    if (!inspectionGateAdmits(journal.lifecycle))
        return journal;

    Journal inspected = journal;
    const InspectedSystemTrack system =
        reconcileInterruptedSystemTrack(*this, inspected.systemTrack, journal.appName, folder);
    if (inspected.microphoneTrack)
        reconcileInterruptedMicrophoneTrack(*this, *inspected.microphoneTrack, folder);
    const bool microphoneValid =
        inspected.microphoneTrack && inspected.microphoneTrack->state == Journal::TrackState::valid;

    if (!system.readable && !microphoneValid) {
        inspected.lifecycle = Journal::Lifecycle::needsAttention;
        inspected.transcriptionState = Journal::TranscriptionState::failed;
        inspected.lastError = u"Interrupted meeting has no decoder-readable audio track"_s;
        if (journal.lifecycle == Journal::Lifecycle::recording || journal.lifecycle == Journal::Lifecycle::stopping ||
            journal.lifecycle == Journal::Lifecycle::terminationRequested)
            inspected.interruptedWhileRecording = true;
    } else {
        const bool requestedTrackIncomplete =
            inspectionLacksRequestedCoverage(inspected.systemTrack.captureReceipt) ||
            (inspected.microphoneTrack && inspectionLacksRequestedCoverage(inspected.microphoneTrack->captureReceipt));
        // Journals before version 3 kept no live windows to check.
        bool windowsIncomplete = false;
        if (journal.version >= 3) {
            if (system.readable && !inspectionWindowsCoverTrack(inspected.systemTrack))
                windowsIncomplete = true;
            if (microphoneValid && !inspectionWindowsCoverTrack(*inspected.microphoneTrack))
                windowsIncomplete = true;
        }
        inspected.lifecycle = windowsIncomplete || requestedTrackIncomplete ? Journal::Lifecycle::needsAttention
                                                                            : Journal::Lifecycle::mediaFinalized;

        // A failure recorded before the cut says more than anything found now.
        if (journal.transcriptionState != Journal::TranscriptionState::failed) {
            if (inspected.transcriptionState == Journal::TranscriptionState::live)
                inspected.transcriptionState = Journal::TranscriptionState::pending;
            if (windowsIncomplete) {
                inspected.transcriptionState = Journal::TranscriptionState::failed;
                inspected.lastError = u"Recovered meeting media has incomplete live transcription window coverage"_s;
            } else if (requestedTrackIncomplete) {
                inspected.transcriptionState = Journal::TranscriptionState::failed;
                inspected.lastError =
                    u"Recovered readable meeting media, but one or more requested tracks is incomplete"_s;
            } else if (system.usedRecoveryPCM) {
                inspected.lastError = u"Recovered interrupted system audio from crash-safe PCM"_s;
            } else if (microphoneValid && !system.readable) {
                inspected.lastError = u"Recovered interrupted meeting with microphone audio only"_s;
            } else {
                inspected.lastError.reset();
            }
        }
    }

    if (inspected == journal)
        return journal;
    const QString sessionText = journal.sessionID.toString(QUuid::WithoutBraces).toUpper();
    try {
        // A fresh generation makes any older writer of this folder still in
        // flight (a late checkpoint) skip its write. The stamp follows the
        // claim, so stamps order as the folder's generations do, and keeps
        // the whole seconds the file holds, so the journal handed back is
        // the one a later read finds. Whether this write was itself
        // outdated is not asked: the inspected journal is what the track
        // files say either way.
        const std::int64_t generation = nextPathGeneration(folder);
        inspected.updatedAt = QDateTime::fromSecsSinceEpoch(now().toSecsSinceEpoch(), QTimeZone::utc());
        performIfCurrentPathGeneration(inspected, folder, generation);
    } catch (const Error& error) {
        logLine(u"MeetingStorage", u"Could not persist interrupted capture recovery: "_s + error.logDetail());
        return journal;
    }
    logLine(u"MeetingStorage", u"Reconciled interrupted capture "_s + sessionText);
    return inspected;
}
