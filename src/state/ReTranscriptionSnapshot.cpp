/*
 * Copies a note's transcript, speaker data and status into a value, tracks how the run ended, and
 * writes the copy back on request. Capture has to come before the run changes the note, since both
 * restore and the cancellation check rely on what it read then.
 */
#include "state/ReTranscriptionSnapshot.h"

#include "library/record/Message.h"
#include "library/record/MessageStatus.h"

ReTranscriptionSnapshot ReTranscriptionSnapshot::capture(const Message& note) {
    // Designated initializers must follow the declaration order of the struct. The three run
    // fields are left out and start at their defaults.
    return ReTranscriptionSnapshot{
        .text = note.text(),
        .timestampedText = note.timestampedText(),
        .rawText = note.rawText(),
        .rawTimestampedText = note.rawTimestampedText(),
        .editedText = note.editedText(),
        .translatedText = note.translatedText(),
        .transcriptReplacementReceipt = note.transcriptReplacementReceipt(),
        .hasSubtitleEditorEdits = note.hasSubtitleEditorEdits(),
        .speakerTurns = note.speakerTurns(),
        .speakerSegments = note.speakerSegments(),
        .speakerNames = note.speakerNames(),
        .speakerLabelOverrides = note.speakerLabelOverrides(),
        .diarizationRunReceipt = note.diarizationRunReceipt(),
        .transcriptionStatus = resolvedTranscriptionStatus(note),
        .transcriptionFailureDetail = resolvedTranscriptionFailureDetail(note),
        .wasPlaceholder = isShowingStatusPlaceholder(note),
        .commitGeneration = note.transcriptionCommitGeneration(),
    };
}

bool ReTranscriptionSnapshot::holdsRealTranscript() const {
    // Both tests are needed: a normal status alone does not rule out that the text was a status
    // placeholder.
    return transcriptionStatus == MessageTranscriptionStatus::normal && !wasPlaceholder;
}

void ReTranscriptionSnapshot::recordRunFailure(const std::optional<QString>& detail) {
    runFailed = true;
    // A later failure without a detail keeps the detail recorded earlier instead of erasing it.
    if (detail)
        runFailureDetail = detail;
}

void ReTranscriptionSnapshot::recordRunCancelled(const Message& note) {
    // Captured at generation 7, a note still at 7 counts as abandoned; one now at 8 received a
    // commit and leaves the flag as it was.
    if (note.transcriptionCommitGeneration() == commitGeneration)
        wasAbandoned = true;
}

void ReTranscriptionSnapshot::restore(Message& note) const {
    // The placeholder flag and the commit generation are not written back; they serve only the
    // decisions made about the run.
    note.setText(text);
    note.setTimestampedText(timestampedText);
    note.setRawText(rawText);
    note.setRawTimestampedText(rawTimestampedText);
    note.setEditedText(editedText);
    note.setTranslatedText(translatedText);
    note.setTranscriptReplacementReceipt(transcriptReplacementReceipt);
    note.setHasSubtitleEditorEdits(hasSubtitleEditorEdits);
    note.setSpeakerTurns(speakerTurns);
    note.setSpeakerSegments(speakerSegments);
    note.setSpeakerNames(speakerNames);
    note.setSpeakerLabelOverrides(speakerLabelOverrides);
    note.setDiarizationRunReceipt(diarizationRunReceipt);
    note.setTranscriptionFailureDetail(transcriptionFailureDetail);
    note.setTranscriptionStatus(transcriptionStatus);
}
