#include "meeting/store/MeetingSystemTrackSelection.h"

#include "meeting/store/MeetingTrackFiles.h"

MeetingSystemTrackSelection
selectMeetingSystemTrack(const MeetingTrackCaptureReceipt& receipt, const QString& primaryFile,
                         const std::optional<MeetingAudioRecovery::Inspection>& primaryInspection,
                         bool primaryFinished, const std::optional<QString>& recoveryFile,
                         const std::optional<MeetingAudioRecovery::Inspection>& recoveryInspection, FileOps& ops) {
    // An unfinished track may decode and still lack its end: its own
    // inspection is not evidence of how much it holds.
    const MeetingTrackCaptureReceipt primaryReceipt =
        finalizeTrackCaptureReceipt(receipt, primaryFile, primaryFinished ? primaryInspection : std::nullopt,
                                    MeetingTrackRecoverySource::primary, ops);
    const bool primaryUsable = primaryFinished && primaryInspection.has_value();
    const MeetingSystemTrackSelection primary{primaryFile, primaryInspection, primaryReceipt, false,
                                              primaryReceipt.coverage == MeetingTrackCoverage::complete};
    const MeetingSystemTrackSelection nothing{std::nullopt, std::nullopt, primaryReceipt, false, false};
    if (!recoveryFile)
        return primaryUsable ? primary : nothing;

    const MeetingTrackCaptureReceipt recoveryReceipt = finalizeTrackCaptureReceipt(
        receipt, recoveryFile, recoveryInspection, MeetingTrackRecoverySource::systemRecoveryPCM, ops);
    const MeetingSystemTrackSelection recovery{recoveryFile, recoveryInspection, recoveryReceipt, true, false};
    // A finished track that lost buffers in its writer has a hole the copy,
    // written before the encoder, does not have.
    const bool preferRecovery = !primaryFinished || recoveryReceipt.coverage == MeetingTrackCoverage::recovered ||
                                receipt.transport.writerDroppedBufferCount > 0;
    if (recoveryInspection && primaryReceipt.coverage != MeetingTrackCoverage::complete && preferRecovery)
        return recovery;
    if (primaryUsable)
        return primary;
    if (recoveryInspection)
        return recovery;
    return nothing;
}
