/*
 * Rewrites an in-memory session journal for a microphone file that is still open at stop; it saves
 * nothing itself.
 */
#include "meeting/capture/MeetingCaptureStopResult.h"

void deferMicrophoneCloseToRecovery(MeetingSessionJournal& journal, const QString& microphoneFileName,
                                    const std::optional<MeetingTrackCaptureReceipt>& receipt) {
    journal.lifecycle = MeetingSessionJournal::Lifecycle::needsAttention;
    journal.systemTrack.state = MeetingSessionJournal::TrackState::unavailable;
    if (journal.microphoneTrack) {
        MeetingSessionJournal::TrackRecord& microphone = *journal.microphoneTrack;
        microphone.relativePath = microphoneFileName;
        microphone.state = MeetingSessionJournal::TrackState::writing;
        // A size noted earlier would be wrong for a file that is still growing.
        microphone.byteCount.reset();
        microphone.duration.reset();
        // Without a new receipt, one already in the record stays in place.
        if (receipt)
            microphone.captureReceipt = receipt;
    }
    journal.lastError =
        QStringLiteral("Microphone writer had not closed at Stop; recovery finalizes it after the writer closes");
}
