#pragma once

#include "core/LocalizedText.h"

// The user texts of a card's actions that its buttons, menus, notices and
// screen-reader actions share.
namespace NoteCardActionTexts {

inline constexpr LocalizedText kDelete{"NoteCard", "delete", "Delete", "Delete"};
inline constexpr LocalizedText kCopyText{"NoteCard", "Copy Text", "Copy text"};
inline constexpr LocalizedText kCopied{"NoteCard", "Copied", "Copied"};
inline constexpr LocalizedText kCopyWithTimestamps{"NoteCard", "Copy with Timestamps", "Copy with timestamps"};
inline constexpr LocalizedText kExportAudio{"NoteCard", "Export Audio", "Export audio"};
inline constexpr LocalizedText kEditTranscription{"NoteCard", "Edit transcription", "Edit"};
inline constexpr LocalizedText kChooseAnotherVideo{"NoteCard", "Choose Another Video…",
                                                   "Replace unavailable or unsupported video"};
inline constexpr LocalizedText kVideoImportFailedTitle{"NoteCard", "video.import.failed.title",
                                                       "Video import recovery title", "Video import failed"};
inline constexpr LocalizedText kTranslate{"NoteCard", "translate_action", "Translate", "Translate"};

// The delete confirmation.
inline constexpr LocalizedText kDeleteMessageTitle{"NoteCard", "delete_message_title", "Delete Message",
                                                   "Delete Message?"};
inline constexpr LocalizedText kDeleteMessageRetention{"NoteCard", "Deleted messages will be kept here for 30 days",
                                                       "Recycle Bin retention explanation"};
inline constexpr LocalizedText kCancel{"NoteCard", "cancel", "Cancel", "Cancel"};
// A refused save of the inline edit.
inline constexpr LocalizedText kError{"NoteCard", "Error"};
inline constexpr LocalizedText kGenericError{"NoteCard", "ai.chat.error_generic", nullptr,
                                             "Something went wrong. Please try again."};
// Playback of a file that is there but cannot be played, when the failure
// has no text of its own.
inline constexpr LocalizedText kAudioNotPlayed{"NoteCard", "audio_not_played",
                                               "Alert text: the note's audio file was found but could not be played",
                                               "The audio could not be played."};
// The audio export, and playback, of a file that is gone.
inline constexpr LocalizedText kAudioUnavailableTitle{"NoteCard", "audio_unavailable_title", nullptr,
                                                      "Audio File Not Available"};
inline constexpr LocalizedText kAudioUnavailableMessage{
    "NoteCard", "audio_unavailable_message", nullptr,
    "The audio file for this message has been deleted due to size constraints or other reasons."};
inline constexpr LocalizedText kExportFailed{"NoteCard", "export_failed", "Export Failed", "Export Failed"};
// "%1" is the system's description of the failure.
inline constexpr LocalizedText kExportAudioError{"NoteCard", "export_audio_error",
                                                 "Why the audio file could not be exported",
                                                 "Could not export the audio file: %1"};
// An export onto the note's own audio file, which would destroy it.
inline constexpr LocalizedText kExportOntoSourceError{"NoteCard", "export_audio_onto_source",
                                                      "Why the audio file could not be exported over itself",
                                                      "The destination is the note's own audio file."};
// The panel that relinks a video note.
inline constexpr LocalizedText kChooseAnotherVideoMessage{"NoteCard", "Choose the original video for this transcript.",
                                                          "Relink missing original video guidance"};

} // namespace NoteCardActionTexts
