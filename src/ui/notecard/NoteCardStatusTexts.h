/*
 * Fixes the wording of a note card's retry, re-transcription and failure messages at compile time,
 * with no logic of its own. The constants are inline, so every source file that includes them
 * shares one object for each text.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts of a card's work, stop, retry and playback.
namespace NoteCardStatusTexts {

inline constexpr LocalizedText kRetry{"NoteCard", "llm.action.retry", "Retry", "Retry"};
inline constexpr LocalizedText kReTranscribeTitle{
    "NoteCard", "retranscribe_speaker_confirm_title", "Re-transcribe confirmation title when speaker labels exist",
    "Re-transcribe this transcript?"};
// Adjacent literals join into one string, so the space that ends the first piece must stay:
// without it the message would read "labelcorrections".
inline constexpr LocalizedText kReTranscribeSpeakersMessage{
    "NoteCard", "retranscribe_speaker_confirm_message",
    "Re-transcribe confirmation explaining that speaker attribution is reset",
    "The transcript will be rebuilt from the audio and will replace the current one. Speaker names and label "
    "corrections will be reset — you can identify speakers again afterwards."};
inline constexpr LocalizedText kReTranscribeEditsMessage{"NoteCard", "retranscribe_replace_edits_warning",
                                                         "Warn before replacing hand-edited transcript",
                                                         "Your edits to this note will be replaced by the new "
                                                         "transcript."};
// The second and third strings differ in letter case, "T" against "t", so neither can stand in for
// the other in an exact comparison.
inline constexpr LocalizedText kReTranscribeButton{"NoteCard", "Re-Transcribe", "Re-transcribe"};
inline constexpr LocalizedText kCancelButton{"NoteCard", "Cancel", "Cancel"};
// The wording stands twice here, while kReTranscribeTitle has a description in third place; a
// rewording has to touch both strings to keep them alike.
inline constexpr LocalizedText kMeetingReTranscribeTitle{"NoteCard", "meeting_retranscribe_confirm_title",
                                                         "Re-transcribe this meeting?", "Re-transcribe this meeting?"};
inline constexpr LocalizedText kMeetingReTranscribeMessage{
    "NoteCard", "meeting_retranscribe_confirm_message", "Meeting re-transcribe explanation",
    "The meeting will be transcribed again from its recorded tracks, and the new transcript will replace the "
    "current one."};
inline constexpr LocalizedText kMeetingReTranscribeUnavailable{
    "NoteCard", "meeting_retranscribe_unavailable", "Tooltip of a meeting note's disabled Retry button",
    "Re-transcribing meetings is not available yet"};
inline constexpr LocalizedText kTranscriptionFailed{"NoteCard", "Transcription failed", "Transcription failed"};
inline constexpr LocalizedText kOk{"NoteCard", "OK", "OK"};

} // namespace NoteCardStatusTexts
