#pragma once

#include "core/LocalizedText.h"

// The user texts of a note's detail page that its rules, refused saves and
// copies show.
namespace DetailPageTexts {

// A refused save of a paragraph or speaker segment editor.
inline constexpr LocalizedText kEditNotSavedTitle{
    "DetailedTranscriptionView", "edit_not_saved_note_changed_title",
    "Alert title: an editor's Save was refused because the note's text was replaced elsewhere (Re-Transcribe, AI "
    "polish) while it was open",
    "Your edit wasn't saved"};
inline constexpr LocalizedText kEditNotSavedDetail{
    "DetailedTranscriptionView", "edit_not_saved_note_changed_detail",
    "Alert detail under edit_not_saved_note_changed_title; the alert has a Copy button",
    "This note was changed elsewhere while you were editing (for example, it was re-transcribed). Your text is still "
    "in the editor — copy it before you cancel."};
inline constexpr LocalizedText kOK{"DetailedTranscriptionView", "OK"};
inline constexpr LocalizedText kCopy{"DetailedTranscriptionView", "Copy"};
inline constexpr LocalizedText kCopied{"DetailedTranscriptionView", "Copied"};
inline constexpr LocalizedText kEditUnsavedCopiedToClipboard{
    "DetailedTranscriptionView", "edit_unsaved_copied_to_clipboard",
    "Toast after leaving a note page whose open edit could not be saved (the note was changed elsewhere)",
    "Your unsaved edit was copied to the clipboard."};

// The alert of a paragraph whose editor cannot open or whose edit was not
// stored.
inline constexpr LocalizedText kError{"DetailedTranscriptionView", "Error"};
inline constexpr LocalizedText kParagraphEditRangeUnavailable{
    "DetailedTranscriptionView", "paragraph_edit_range_unavailable",
    "Alert text: a paragraph of the note's page could not be matched safely to the note's text for editing, or its "
    "edit was not stored",
    "This paragraph couldn't be matched safely to the note's text, so it can't be edited or saved right now. Try "
    "again once the page has refreshed."};

// The text of the error alert when the note's audio cannot be played and the
// failure has no text of its own.
inline constexpr LocalizedText kAudioNotPlayed{
    "DetailedTranscriptionView", "audio_not_played",
    "Alert text: the note's audio file was found but its player could not start", "The audio could not be played."};

// The transcript's font sizes.
inline constexpr LocalizedText kFontSmall{"DetailedTranscriptionView", "Font_Small", "Font size option - small",
                                          "Small"};
inline constexpr LocalizedText kFontMedium{"DetailedTranscriptionView", "Font_Medium", "Font size option - medium",
                                           "Medium"};
inline constexpr LocalizedText kFontLarge{"DetailedTranscriptionView", "Font_Large", "Font size option - large",
                                          "Large"};

// The page's title, and the export name, of a note without a title.
inline constexpr LocalizedText kDetailedTranscript{"DetailedTranscriptionView", "detailed_transcript",
                                                   "Title of a note without a title",
                                                   "Detailed Transcript"};

// What the copied notice names after each copy.
inline constexpr LocalizedText kTranscriptCopyName{"DetailedTranscriptionView", "Transcript",
                                                   "Copied notice: the transcript was copied"};
inline constexpr LocalizedText kTimestampedTranscriptCopyName{
    "DetailedTranscriptionView", "Timestamped Transcript", "Copied notice: the timestamped transcript was copied"};
inline constexpr LocalizedText kTranslationCopyName{"DetailedTranscriptionView", "Translation",
                                                  "Copied notice: the translation was copied"};
inline constexpr LocalizedText kCopyTranslation{"DetailedTranscriptionView", "copy_translation", "Copy Translation",
                                                "Copy Translation"};

} // namespace DetailPageTexts
