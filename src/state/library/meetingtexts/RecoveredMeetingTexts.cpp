/*
 * Lets the caller's commit step change the transcript first and only then reads the note's two
 * texts from it, so that the note matches what was committed.
 */
#include "state/library/meetingtexts/RecoveredMeetingTexts.h"

std::optional<RecoveredMeetingTexts> makeRecoveredMeetingTexts(RecoveredMeetingTranscript& transcript,
                                                               const QUuid& sessionID, bool hasMicrophoneTrack,
                                                               bool passThrough,
                                                               const MeetingSessionRecovery& recover) {
    // A one-sided meeting has no local track to suppress against.
    const bool applyEchoSuppression = hasMicrophoneTrack && !transcript.echoSuppressionApplied;
    // An empty callback skips the commit, and the texts then come from the transcript as it was
    // passed in. The echo decision is made before this call because the call may change the flag
    // it reads.
    if (recover)
        recover(transcript, sessionID, applyEchoSuppression, passThrough);

    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts = transcript.noteTexts(hasMicrophoneTrack);
    if (!texts)
        return std::nullopt;
    return RecoveredMeetingTexts{texts->displayText, texts->timestampedText};
}
