/*
 * Holds the wording that the speaker button's popover, the re-run confirmation and the recovery
 * panels show, as compile-time constants with no logic of their own. Each entry gives the shared
 * context, a key, a note on where the text stands and the English wording.
 * DetailSpeakerPresentation picks among the popover's entries and resolves the chosen one with
 * text() at the moment of the call.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts of the detail page's speaker button, its popover, the
// re-run confirmation and the recovery panels.
namespace DetailSpeakerTexts {

// Shared by each entry below, so changing it moves all of them to another context at once. Being
// inline, the constants can be included in several source files without clashing.
inline constexpr const char* kContext = "DetailedTranscriptionView";

// The popover's explanations.
inline constexpr LocalizedText kVideoAudioAndSourceMissing{
    kContext, "speaker_video_audio_and_source_missing", "Speaker popover: the video's audio and the video are gone",
    "The extracted audio is missing and the original video cannot be opened. Locate the original video to restore "
    "speaker identification."};
// Chosen while the video source is not marked unavailable, which is what lets it speak of
// restoring. Adjacent literals are joined as they stand, so the space that ends a piece is part of
// the sentence.
inline constexpr LocalizedText kVideoAudioMissing{
    kContext, "speaker_video_audio_missing", "Speaker popover: the video's extracted audio is gone",
    "The extracted audio is missing. Murmurscribe can restore it from the original video without changing your "
    "transcript."};
// For audio that was kept but whose file is missing; kAudioNotRetained below is for a note with
// none attached.
inline constexpr LocalizedText kAudioFileMissing{
    kContext, "speaker_audio_file_missing", "Speaker popover: the retained audio file is gone",
    "The retained audio file cannot be found. Select the original audio file to restore it."};
inline constexpr LocalizedText kAudioNotRetained{
    kContext, "speaker_audio_not_retained", "Speaker popover: the note has no audio",
    "No audio is attached to this transcript. Select the original audio file to identify speakers."};
// Also stands in when audio is marked as removed but no reason is recorded.
inline constexpr LocalizedText kAudioRemovedByUser{
    kContext, "speaker_audio_removed_by_user", "Speaker popover: the user removed the audio",
    "The audio was removed. Your text and existing labels are still safe, but new speaker identification needs the "
    "audio file."};
// Belongs to the automatic retention reason, so it names the policy and not the user as the cause.
inline constexpr LocalizedText kAudioRemovedAutomatically{
    kContext, "speaker_audio_removed_automatically", "Speaker popover: the storage policy removed the audio",
    "The retained audio was removed by your storage policy. Select the original file to identify speakers."};
inline constexpr LocalizedText kAudioLegacyPrivacy{
    kContext, "speaker_audio_legacy_privacy", "Speaker popover: an earlier privacy setting kept no audio",
    "This audio was not retained under your previous privacy setting. Select the original file to identify "
    "speakers."};
// Tells only what happened and asks for nothing. popoverAction does not look at the removal
// reason, so this text has no say in which button appears beside it.
inline constexpr LocalizedText kAudioVoiceTypingCompleted{
    kContext, "speaker_audio_voice_typing_completed", "Speaker popover: a voice typing item's audio was removed",
    "Audio from this earlier Voice Typing item was removed after insertion."};
// Reached only after the audio was found available, which is why it can say that the retained
// audio still works.
inline constexpr LocalizedText kVideoSourceUnavailable{
    kContext, "speaker_video_source_unavailable", "Speaker popover: the video is gone but its audio is kept",
    "The original video is unavailable, but its retained audio can still be used to identify speakers."};
// The popover's last resort: shown when audio is available and there is neither an error message,
// an unavailable source nor a failure.
inline constexpr LocalizedText kPreparesAutomatically{
    kContext, "speaker_prepares_automatically", "Speaker popover: what a run prepares by itself",
    "Murmurscribe will prepare any required timestamps or speaker model automatically."};

// The popover's buttons and the recovery panels.
inline constexpr LocalizedText kLocateAudio{kContext, "speaker_locate_audio", "Button and panel title",
                                            "Locate Audio…"};
// The message inside the open panel, while kLocateAudio serves as its title and as the popover's
// button.
inline constexpr LocalizedText kLocateAudioGuidance{kContext, "speaker_locate_audio_guidance",
                                                    "Open panel message",
                                                    "Choose the original audio used for this transcript."};
// One text for both the button and the panel's title, so a rewording has to suit both. The
// ellipsis is a single character, not three dots.
inline constexpr LocalizedText kLocateVideo{kContext, "speaker_locate_video", "Button and panel title",
                                            "Locate Video…"};
inline constexpr LocalizedText kLocateVideoGuidance{kContext, "speaker_locate_video_guidance",
                                                    "Open panel message",
                                                    "Choose the original video used for this transcript."};
// Offered only while no error message stands and the video source is not marked unavailable;
// otherwise the popover shows kLocateVideo.
inline constexpr LocalizedText kRestoreVideoAudio{kContext, "speaker_restore_video_audio",
                                                  "Button: make the note's audio again from its video",
                                                  "Restore from Video"};
// Its key lacks the speaker_ prefix that the other keys here carry; renaming it to match would
// make it a different key.
inline constexpr LocalizedText kRetry{kContext, "model_retry_button", "Retry button", "Retry"};

// The re-run confirmation.
// Its title and buttons are the menu's "speaker_rerun" and "Cancel".
inline constexpr LocalizedText kRerunNamesResetWarning{kContext, "speaker_rerun_names_reset_warning",
                                                       "Re-run confirmation: what is lost",
                                                       "Speaker names and label corrections will be reset."};
// Advice only, separate from the warning above about what a re-run resets.
inline constexpr LocalizedText kRerunRetranscribeFirstHint{
    kContext, "speaker_rerun_retranscribe_first_hint", "Re-run confirmation: a meeting without sentence timings",
    "For more accurate speakers, Re-Transcribe this meeting first."};

// The speaker counts of a re-run are the speaker view's (SpeakerCountMenuTexts).

} // namespace DetailSpeakerTexts
