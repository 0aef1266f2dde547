/*
 * Holds the storage section's wording: the library folder and its notices, the clean-up of
 * temporary files, and the two automatic limits by age and by size. Entries come in three shapes:
 * context and wording; context, wording and a note; or context, key, note and wording. In the
 * first two the wording doubles as the key, so rewording it changes the key as well. In the third
 * the last part is what the user reads, and it may differ from both key and note.
 */
#pragma once

#include "core/LocalizedText.h"

// The storage section's texts. The folder is shown in the desktop's file
// manager, and this system has no privacy pane for folders: the folder's
// own permissions decide, so the access-denied notice says what to do.
namespace StorageSectionTexts {

// Separates these texts from equal keys elsewhere: "Open in Finder" is also a key in
// StorageCategoryTexts, under another context.
inline constexpr const char* kContext = "StorageSection";

inline constexpr LocalizedText kTitle{kContext, "Storage"};
inline constexpr LocalizedText kLocation{kContext, "storage_location", "Storage location", "Storage location"};
// The key still says Finder while the wording says File Manager. Edit the last part to change the
// label; editing the key would name a different entry.
inline constexpr LocalizedText kOpenFolder{kContext, "Open in Finder", "Opens the library folder in the file manager",
                                           "Open in File Manager"};
// The note spells the ending with three dots, the wording with the single ellipsis character.
inline constexpr LocalizedText kChange{kContext, "storage_change", "Change...", "Change…"};
// Names three activities that block the change, so it must follow the condition that disables the
// button.
inline constexpr LocalizedText kChangeBusy{
    kContext, "storage_change_busy", "Tooltip of the disabled Change button",
    "The library folder cannot be changed while a recording, a meeting or a transcription runs."};
inline constexpr LocalizedText kAccessDeniedTitle{kContext, "documents_access_denied_title",
                                                  "Notice title: the library folder may not be opened",
                                                  "Access to the library folder was denied"};
// The two adjacent literals are joined into one string. The space before the first closing quote
// keeps "folder's" and "properties" apart, and a comma between them would make a fifth argument.
inline constexpr LocalizedText kAccessDeniedInstruction{
    kContext, "documents_access_denied_instruction", "Notice text: how to give the library folder its access back",
    "Give your user account read and write permission on the library folder, for example in the folder's "
    "properties in your file manager."};
// Unlike the access-denied notice, this one sends the user to choose the folder again, not to
// repair its permissions.
inline constexpr LocalizedText kReconnectDescription{kContext, "storage_reconnect_desc",
                                                     "The library folder must be chosen again",
                                                     "The library folder cannot be reached. Choose it again."};
inline constexpr LocalizedText kLegacyNotesUnreadable{
    kContext, "storage_legacy_notes_unreadable",
    "Notes from an earlier version could not be read; retried next launch",
    "Notes from an earlier edition of Murmurscribe could not be read. They will be tried again at the next launch."};
inline constexpr LocalizedText kContainerWarningTitle{kContext, "storage_warning_title", "Data at risk",
                                                      "Data at risk"};
// Both note and wording are split over two literals. The wording refers to the button by its
// label, so renaming kChange means changing this text too.
inline constexpr LocalizedText kContainerWarningDescription{
    kContext, "storage_warning_desc",
    "Current location is inside app container. Data will be deleted when app is uninstalled. Click 'Change' to "
    "select a safe location.",
    "The library lies inside an application container and will be deleted when the application is uninstalled. "
    "Click Change to choose a safe location."};

inline constexpr LocalizedText kCleanTemporaryFiles{kContext, "storage_clean_temporary_files",
                                                    "Clean temporary files", "Clean Temporary Files"};
inline constexpr LocalizedText kNothingToClean{kContext, "storage_nothing_to_clean", "No temporary files to clean",
                                               "Nothing to clean"};
// Separate from kNothingToClean, so that a failed clean-up does not read like one that found no
// files.
inline constexpr LocalizedText kCleanupFailed{kContext, "storage_clean_failed",
                                             "Shown when the temporary-file clean-up failed",
                                             "Could not clean up"};

inline constexpr LocalizedText kAutoDelete{kContext, "Auto-delete old messages"};
// The 30 days are written into the text, as they are in the delete confirmation of
// StorageCategoryTexts. A different retention time has to be changed in both, and here the wording
// is the key.
inline constexpr LocalizedText kAutoDeleteDescription{
    kContext,
    "Messages older than the selected period will be automatically deleted when you open the app. Auto-deleted "
    "messages will be kept in recycle bin for 30 days before permanent deletion",
    "Auto-delete retention explanation"};
inline constexpr LocalizedText kDeleteOlderThan{kContext, "Delete messages older than"};
// The retention periods offered, by their raw values, which are their keys.
inline constexpr LocalizedText kOneWeek{kContext, "One Week"};
// These periods have no separate key, so altering even the capital letters of a wording breaks its
// match with the raw value.
inline constexpr LocalizedText kOneMonth{kContext, "One Month"};
inline constexpr LocalizedText kThreeMonths{kContext, "Three Months"};
inline constexpr LocalizedText kSixMonths{kContext, "Six Months"};
inline constexpr LocalizedText kOneYear{kContext, "One Year"};

inline constexpr LocalizedText kDeleteOversized{kContext, "Delete oversized audio files"};
// Tells the user that the limit costs only the audio: the note's text stays.
inline constexpr LocalizedText kDeleteOversizedDescription{
    kContext, "Audio files exceeding the size limit will be deleted, keeping only the text."};
inline constexpr LocalizedText kMaximumFileSize{kContext, "Maximum file size"};
inline constexpr LocalizedText kApply{kContext, "Apply"};
// The limits use four parts, so the key ("5_mb") stays put if a translation writes the unit
// differently. An entry carries only the label, not a byte count; the number appears in name, key,
// note and wording, and all four must agree.
inline constexpr LocalizedText kFiveMB{kContext, "5_mb", "5 MB", "5 MB"};
inline constexpr LocalizedText kTenMB{kContext, "10_mb", "10 MB", "10 MB"};
inline constexpr LocalizedText kFiftyMB{kContext, "50_mb", "50 MB", "50 MB"};
inline constexpr LocalizedText kHundredMB{kContext, "100_mb", "100 MB", "100 MB"};
inline constexpr LocalizedText kTwoHundredMB{kContext, "200_mb", "200 MB", "200 MB"};
inline constexpr LocalizedText kFiveHundredMB{kContext, "500_mb", "500 MB", "500 MB"};
inline constexpr LocalizedText kOneGB{kContext, "1_gb", "1 GB", "1 GB"};
// %1 is the number of megabytes freed, with one decimal.
inline constexpr LocalizedText kFreedMegabytes{kContext, "%@ MB", "Megabytes freed by the size limit", "%1 MB"};
// Gives the mark a name for assistive technology, which could not otherwise tell that Apply has
// finished.
inline constexpr LocalizedText kApplied{kContext, "storage_size_limit_applied",
                                        "Accessible name of the mark after Apply", "Applied"};

} // namespace StorageSectionTexts
