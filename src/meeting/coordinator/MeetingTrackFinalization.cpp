/*
 * Writes the outcome of a stopped capture into the session journal. A normal stop updates the
 * track records first and then derives lifecycle, transcription state and error text from which
 * tracks are readable. The other two entry points cover a microphone writer that is still open and
 * a capture that returned no files. Track paths set here are stored as bare file names.
 */
#include "meeting/coordinator/MeetingTrackFinalization.h"

#include <QFileInfo>

using Journal = MeetingSessionJournal;

namespace {

QString lastComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

void takeInspection(Journal::TrackRecord& record, const std::optional<MeetingAudioRecovery::Inspection>& inspection) {
    // Without an inspection the old size and duration are cleared, so earlier figures don't stay
    // beside a file that could not be read.
    if (inspection) {
        record.byteCount = inspection->byteCount;
        record.duration = inspection->duration;
    } else {
        record.byteCount.reset();
        record.duration.reset();
    }
}

Journal::TrackState readableState(bool readable) {
    return readable ? Journal::TrackState::valid : Journal::TrackState::invalid;
}

} // namespace

void journalTracksFinalized(Journal& journal, const MeetingTrackFinalizationInputs& inputs) {
    const MeetingCaptureStopResult& result = inputs.stopResult;
    journal.transcriptionState = Journal::TranscriptionState::pending;

    if (inputs.microphoneOnly) {
        // The system record keeps its path, size and duration here; the one file of this capture
        // is entered in the microphone record below.
        journal.systemTrack.state = Journal::TrackState::unavailable;
        journal.systemTrack.captureReceipt = inputs.systemReceipt;
        if (journal.microphoneTrack) {
            Journal::TrackRecord& microphone = *journal.microphoneTrack;
            microphone.relativePath = lastComponent(result.systemURL);
            microphone.state = readableState(inputs.microphoneReadable);
            takeInspection(microphone, inputs.microphoneInspection);
            microphone.captureReceipt = inputs.microphoneReceipt;
        }
    } else {
        Journal::TrackRecord& system = journal.systemTrack;
        system.relativePath = lastComponent(inputs.systemFile);
        // Assigned even without a recovery file, which clears a name left from before.
        system.recoveryRelativePath =
            result.systemRecoveryURL ? std::optional<QString>(lastComponent(*result.systemRecoveryURL)) : std::nullopt;
        system.state = readableState(inputs.systemReadable);
        takeInspection(system, inputs.selection ? inputs.selection->inspection : std::nullopt);
        system.captureReceipt = inputs.systemReceipt;

        if (journal.microphoneTrack) {
            Journal::TrackRecord& microphone = *journal.microphoneTrack;
            // With no microphone file, a record that is still `writing` becomes `missing` unless
            // its writer has yet to close. A record in another state is left alone, receipt
            // included.
            if (result.micURL) {
                microphone.relativePath = lastComponent(*result.micURL);
                microphone.state = readableState(inputs.microphoneReadable);
                takeInspection(microphone, inputs.microphoneInspection);
                microphone.captureReceipt = inputs.microphoneReceipt;
            } else if (microphone.state == Journal::TrackState::writing) {
                // A writer still closing keeps its record for the re-attach.
                if (!result.pendingMicrophoneWriterClose)
                    microphone.state = Journal::TrackState::missing;
                microphone.captureReceipt = inputs.microphoneReceipt;
            }
        }
    }

    // The return keeps the lifecycle and error set here from being overwritten below; the track
    // records above are already stored.
    if (!inputs.systemReadable && !inputs.microphoneReadable) {
        journal.lifecycle = Journal::Lifecycle::needsAttention;
        journal.transcriptionState = Journal::TranscriptionState::failed;
        journal.lastError = result.systemTrackFinalized
                                ? QStringLiteral("No readable meeting audio track was produced")
                                : QStringLiteral("System audio writer did not finish");
        return;
    }
    // Lifecycle follows captureIncomplete alone, while lastError takes the first matching reason.
    // A session recovered from PCM with full coverage is therefore mediaFinalized and still
    // carries an error text; with incomplete coverage it needs attention, but the text names the
    // recovery.
    journal.lifecycle = inputs.captureIncomplete ? Journal::Lifecycle::needsAttention : Journal::Lifecycle::mediaFinalized;
    if (inputs.selection && inputs.selection->usedRecovery)
        journal.lastError = QStringLiteral("System M4A was incomplete; recovered from crash-safe PCM");
    else if (!inputs.systemReadable && inputs.microphoneReadable)
        journal.lastError = QStringLiteral("System track was invalid; recovered with microphone audio");
    else if (inputs.captureIncomplete)
        journal.lastError = QStringLiteral("One or more requested meeting tracks has incomplete transport or file coverage");
    else
        journal.lastError.reset();
}

void journalMicrophoneWriterPending(Journal& journal, const QString& microphoneFile,
                                    const std::optional<MeetingTrackCaptureReceipt>& microphoneReceipt) {
    journal.transcriptionState = Journal::TranscriptionState::pending;
    deferMicrophoneCloseToRecovery(journal, microphoneFile, microphoneReceipt);
}

void journalCaptureReturnedNothing(Journal& journal, const std::exception_ptr& error) {
    journal.lifecycle = Journal::Lifecycle::needsAttention;
    journal.transcriptionState = Journal::TranscriptionState::failed;
    // A null exception_ptr takes the fixed sentence directly; otherwise the same sentence is
    // handed to errorUserDescription along with the error.
    journal.lastError = error ? errorUserDescription(error, QStringLiteral("Capture stopped without returning its media files"))
                              : QStringLiteral("Capture stopped without returning its media files");
}
