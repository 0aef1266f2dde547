/*
 * Decides which files of a stopped capture become the meeting's tracks. selectMeetingTracks()
 * awaits the inspections in turn, picks the system file, settles the coverage in the receipts and
 * fills an outcome with the tracks and one journal change. The selection does not touch the
 * journal itself; applyTo() carries the change into it later. The inspector is passed in, and the
 * one defined here moves the file work to the thread pool.
 */
#include "meeting/coordinator/MeetingTrackSelection.h"

#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "meeting/store/MeetingSystemTrackSelection.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QFileInfo>

namespace {

bool coverageIsIncomplete(MeetingTrackCoverage coverage) {
    // `unavailable` does not count as incomplete, so a system track marked that way below does not
    // flag the capture.
    return coverage == MeetingTrackCoverage::incomplete || coverage == MeetingTrackCoverage::missing ||
           coverage == MeetingTrackCoverage::invalid;
}

bool lacksCoverage(const std::optional<MeetingTrackCaptureReceipt>& receipt) {
    // A missing receipt, or a track that was not requested, does not flag the capture, whatever
    // its coverage.
    return receipt && receipt->requested && coverageIsIncomplete(receipt->coverage);
}

} // namespace

QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>>
inspectMeetingTrackFileInBackground(QString path, FileOps& ops, const AudioFileProbe& probe) {
    // The job captures pointers to these two, so both objects must live until it has run; the path
    // is copied into the job.
    FileOps* files = &ops;
    const AudioFileProbe* reader = &probe;
    auto job = [path, files, reader] { return inspectMeetingTrackFile(path, false, *files, *reader); };
    co_return co_await runOnThreadPool(std::move(job));
}

void MeetingTrackSelectionOutcome::applyTo(MeetingSessionJournal& journal) const {
    if (tracksFinalized)
        journalTracksFinalized(journal, *tracksFinalized);
    else if (microphoneWriterPending)
        journalMicrophoneWriterPending(journal, microphoneWriterPending->microphoneFile,
                                       microphoneWriterPending->microphoneReceipt);
}

QCoro::Task<MeetingTrackSelectionOutcome> selectMeetingTracks(MeetingCaptureStopResult stopResult,
                                                              bool systemAudioUnavailable,
                                                              MeetingTrackInspector inspect, FileOps& ops) {
    using Inspection = MeetingAudioRecovery::Inspection;
    const MeetingCaptureStopResult& result = stopResult;
    const bool microphoneOnly = systemAudioUnavailable;
    const bool writerPending = result.pendingMicrophoneWriterClose != nullptr;
    // A pending writer matters differently in each mode. A microphone-only recording is deferred
    // whole, while with system audio the stop goes on and the microphone file is just not
    // inspected, which leaves it out of the finalized tracks.
    const bool deferMicrophone = microphoneOnly && writerPending;
    const bool microphoneEligible = !microphoneOnly && !writerPending;
    const MeetingTrackCaptureReceipt& capturedSystem = result.trackReceipts.system;

    // In a microphone-only capture this is the verdict on the microphone recording and is reused
    // as such further down.
    std::optional<Inspection> primaryInspection;
    if (!deferMicrophone)
        primaryInspection = co_await inspect(result.systemURL);
    std::optional<Inspection> recoveryInspection;
    if (result.systemRecoveryURL)
        recoveryInspection = co_await inspect(*result.systemRecoveryURL);

    std::optional<MeetingSystemTrackSelection> selection;
    if (!microphoneOnly)
        selection = selectMeetingSystemTrack(capturedSystem, result.systemURL, primaryInspection,
                                             result.systemTrackFinalized, result.systemRecoveryURL,
                                             recoveryInspection, ops);

    std::optional<Inspection> microphoneInspection;
    if (microphoneEligible && result.micURL)
        microphoneInspection = co_await inspect(*result.micURL);

    MeetingTrackCaptureReceipt systemReceipt;
    if (selection) {
        systemReceipt = selection->receipt;
    } else {
        // Without a selection, a system track that was requested and is not `unavailable` becomes
        // `missing`, which lacksCoverage() then flags. Requested with `invalid` coverage thus ends
        // as `missing`; not requested ends as `unavailable`.
        systemReceipt = capturedSystem;
        systemReceipt.coverage = !capturedSystem.requested || capturedSystem.coverage == MeetingTrackCoverage::unavailable
                                     ? MeetingTrackCoverage::unavailable
                                     : MeetingTrackCoverage::missing;
    }
    std::optional<MeetingTrackCaptureReceipt> microphoneReceipt;
    if (result.trackReceipts.microphone) {
        // The receipt must be settled against the file that holds the microphone: systemURL with
        // primaryInspection in a microphone-only capture, otherwise micURL with its own
        // inspection.
        microphoneReceipt = microphoneOnly
                                ? finalizeTrackCaptureReceipt(*result.trackReceipts.microphone, result.systemURL,
                                                              primaryInspection, MeetingTrackRecoverySource::primary,
                                                              ops)
                                : finalizeTrackCaptureReceipt(*result.trackReceipts.microphone, result.micURL,
                                                              microphoneInspection,
                                                              MeetingTrackRecoverySource::primary, ops);
    }
    const bool captureIncomplete = lacksCoverage(systemReceipt) || lacksCoverage(microphoneReceipt);

    MeetingTrackSelectionOutcome outcome;
    // The receipt goes along as the capture returned it, not as finalized above, since the file
    // has not been inspected.
    if (deferMicrophone) {
        logLine(u"MeetingCoordinator", QStringLiteral("⚠️ Mic-only recording's writer still open at Stop — deferring "
                                                      "it to recovery (not inspected)"));
        outcome.microphoneWriterPending = MeetingTrackSelectionOutcome::MicrophoneWriterPending{
            QFileInfo(result.systemURL).fileName(), result.trackReceipts.microphone};
        co_return outcome;
    }

    MeetingTrackFinalizationInputs inputs;
    inputs.microphoneOnly = microphoneOnly;
    inputs.systemReceipt = systemReceipt;
    inputs.stopResult = result;
    inputs.microphoneReadable = microphoneOnly ? primaryInspection.has_value() : microphoneInspection.has_value();
    inputs.microphoneInspection = microphoneOnly ? primaryInspection : microphoneInspection;
    inputs.microphoneReceipt = microphoneReceipt;
    inputs.systemFile = selection && selection->fileURL ? *selection->fileURL : result.systemURL;
    inputs.systemReadable = selection && selection->isReadable();
    inputs.selection = selection;
    inputs.captureIncomplete = captureIncomplete;
    outcome.tracksFinalized = inputs;

    const bool microphoneMissing = microphoneOnly ? !primaryInspection : !microphoneInspection;
    // A readable system track is the primary and takes the microphone as second track if that is
    // usable. Otherwise a readable microphone file becomes the primary under the `me` label. With
    // neither, finalizedTracks stays empty while tracksFinalized still carries the failure to the
    // journal. The dereference relies on a readable selection having a fileURL.
    if (!microphoneOnly && selection && selection->isReadable()) {
        outcome.finalizedTracks = MeetingFinalizedTracks{*selection->fileURL,
                                                         microphoneMissing ? std::nullopt : result.micURL,
                                                         result.duration, SpeakerLabel::remote(), captureIncomplete};
    } else if (!microphoneOnly && !microphoneMissing && result.micURL) {
        outcome.finalizedTracks =
            MeetingFinalizedTracks{*result.micURL, std::nullopt, result.duration, SpeakerLabel::me(), captureIncomplete};
    } else if (microphoneOnly && primaryInspection) {
        outcome.finalizedTracks =
            MeetingFinalizedTracks{result.systemURL, std::nullopt, result.duration, SpeakerLabel::me(), captureIncomplete};
    }
    // A microphone-only capture has no selection, so this is false there.
    outcome.discardRecoveryFile = selection && selection->primaryProvedComplete;
    co_return outcome;
}
