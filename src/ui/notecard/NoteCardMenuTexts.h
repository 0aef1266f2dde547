/*
 * Holds the wording of the card's notices, menus, header and screen-reader actions as compile-time
 * constants, one shared object each however many sources include them. Each entry starts with the
 * context "NoteCard" and a lookup key; those with four strings add a note for translators and then
 * the English text. The header and menu code calls text() on them while building a button or
 * entry, so wording is chosen at that moment and copied into the result.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts of a card's notices, menus, header, title and screen-reader
// actions that the card's actions do not share.
namespace NoteCardMenuTexts {

// Import recovery.
inline constexpr LocalizedText kAudioImportIncompleteTitle{"NoteCard", "audio.import.incomplete.title",
                                                           "Audio import recovery title", "Audio import did not finish"};
// Shares its translator note with the incomplete title; only key and wording tell a failed import
// from an unfinished one.
inline constexpr LocalizedText kAudioImportFailedTitle{"NoteCard", "audio.import.failed.title",
                                                       "Audio import recovery title", "Audio import failed"};
// Promises that Retry continues from a kept copy, so it fits only a note whose copy still exists.
inline constexpr LocalizedText kAudioImportIncompleteDetail{
    "NoteCard", "audio.import.incomplete.detail", "Audio import recovery guidance",
    "The import stopped before it finished. Retry to continue from the copy Murmurscribe kept, or delete the note."};
// The counterpart for a note whose audio is gone: it rules Retry out and leaves deletion and a new
// import as the way forward.
inline constexpr LocalizedText kAudioImportMediaUnavailable{
    "NoteCard", "audio.import.media_unavailable", "Audio import recovery guidance",
    "The imported audio is no longer available, so the import cannot be retried. Delete the note and import the "
    "file again."};
inline constexpr LocalizedText kVideoImportIncompleteTitle{"NoteCard", "video.import.incomplete.title",
                                                           "Video import recovery title", "Video import did not finish"};
inline constexpr LocalizedText kVideoImportIncompleteDetail{
    "NoteCard", "video.import.incomplete.detail", "Video import recovery guidance",
    "The video's transcription stopped before it finished. Retry to continue."};
// Asks for the video again, where the incomplete detail above asks only for Retry.
inline constexpr LocalizedText kVideoImportSourceUnavailable{
    "NoteCard", "video.import.source_unavailable", "Video import recovery guidance",
    "The original video can no longer be found or read. Choose the video again to continue."};

// Status names and notices.
inline constexpr LocalizedText kNoteTranscribing{"NoteCard", "a11y_note_transcribing",
                                                 "VoiceOver state: this note is still being transcribed",
                                                 "Transcribing"};
inline constexpr LocalizedText kTranscriptionError{"NoteCard", "transcription_error", "Transcription error",
                                                   "The transcription was interrupted"};
// Describes work in progress, hence the ellipsis; kCleanUp is the command that starts it.
inline constexpr LocalizedText kPolishProcessing{"NoteCard", "ai.polish.processing", "Cleaning up transcript",
                                                 "Cleaning up transcript…"};
// Stands in the title line, beside the sparkles symbol, until the note has a title that is not
// empty.
inline constexpr LocalizedText kTitleGenerating{"NoteCard", "ai.title.generating",
                                                "Shimmer text while LLM generates message title",
                                                "Generating title…"};

// The more-actions menu.
inline constexpr LocalizedText kIdentifySpeakers{"NoteCard", "speaker_detect_button",
                                                 "Identify speakers in a transcript", "Identify Speakers"};
// Takes the place of kIdentifySpeakers in the same menu entry once the note has speaker
// attribution.
inline constexpr LocalizedText kShowSpeakers{"NoteCard", "speaker_view_toggle", "Show Speakers", "Show Speakers"};
// Names the version a click switches to, not the one on show: it is offered while the raw text is
// displayed, and kShowOriginal while the cleaned text is.
inline constexpr LocalizedText kShowCleaned{"NoteCard", "ai.polish.show_cleaned", "Show cleaned", "Show Cleaned"};
inline constexpr LocalizedText kShowOriginal{"NoteCard", "ai.polish.show_original", "Show original",
                                             "Show Original"};
// Offered only while a note has no cleaned version; after that the two entries above replace it.
inline constexpr LocalizedText kCleanUp{"NoteCard", "ai.polish.clean_button", "Clean up transcript",
                                        "Clean Up Transcript"};
inline constexpr LocalizedText kCopyTranslation{"NoteCard", "copy_translation", "Copy translation",
                                                "Copy Translation"};
// Names a submenu; the formats inside it get their names from the export code.
inline constexpr LocalizedText kExportAs{"NoteCard", "export_as", "Export As", "Export As"};

// The header.
inline constexpr LocalizedText kReTranscribeHelp{"NoteCard", "Re-transcribe"};
// Help text of the trash button on a stale placeholder. The Delete entry of the menus uses a text
// from NoteCardActionTexts, so changing one leaves the other as it is.
inline constexpr LocalizedText kDeleteHelp{"NoteCard", "Delete"};
// This pair labels the check mark and the cross shown while a card is edited.
inline constexpr LocalizedText kSaveEdits{"NoteCard", "Save edits", "Save inline transcription edits"};
inline constexpr LocalizedText kCancelEdits{"NoteCard", "Cancel edits", "Cancel inline transcription edits"};
inline constexpr LocalizedText kMoreActions{"NoteCard", "more_actions", "More Actions", "More Actions"};

// Screen-reader actions.
inline constexpr LocalizedText kPlayPlayback{"NoteCard", "play_playback", "Audio playback action", "Play"};
inline constexpr LocalizedText kPausePlayback{"NoteCard", "pause_playback", "Audio playback action", "Pause"};

// Why an entry or button shows disabled while the part behind it does not
// exist in this build.
inline constexpr LocalizedText kRetryImportUnavailable{"NoteCard", "import_retry_unavailable",
                                                       "Tooltip of a disabled Retry of a stopped audio import",
                                                       "Retrying imports is not available yet"};
inline constexpr LocalizedText kChooseAnotherVideoUnavailable{
    "NoteCard", "choose_another_video_unavailable", "Tooltip of a disabled Choose Another Video entry",
    "Choosing another video is not available yet"};
inline constexpr LocalizedText kRestartUnavailable{"NoteCard", "app_restart_unavailable",
                                                   "Tooltip of a disabled restart button",
                                                   "Restarting is not available yet"};
// Set on every format inside Export As while no export handler is installed; the submenu itself
// carries no such help.
inline constexpr LocalizedText kExportUnavailable{"NoteCard", "export_unavailable",
                                                  "Tooltip of the disabled Export As formats",
                                                  "Export is not available yet"};
// Also replaces the help of the entry when it would read Show Speakers, since both wordings share
// one entry.
inline constexpr LocalizedText kIdentifySpeakersUnavailable{
    "NoteCard", "speaker_identification_unavailable", "Tooltip of a disabled Identify Speakers entry",
    "Speaker identification is not available in this build"};
// Shown when a language model is selected but no clean-up handler is installed. With no model
// selected the entry is left out altogether.
inline constexpr LocalizedText kCleanUpUnavailable{"NoteCard", "polish_unavailable",
                                                   "Tooltip of a disabled Clean up transcript entry",
                                                   "Cleaning up transcripts is not available yet"};

} // namespace NoteCardMenuTexts
