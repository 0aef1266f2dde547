/*
 * Holds the import texts as inline constexpr values, so files that include the header share one
 * object for each text and nothing is built at start-up. Code asks a constant for text() at the
 * moment it writes a note or an alert.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts the import bookkeeping writes into notes and alerts. The
// English of the dotted keys is ours; where the library's repair shows the
// same key, the English is the same.

inline constexpr LocalizedText kImportVideoIncompleteTitle{
    "MediaImport", "video.import.incomplete.title", "Title shown when a video import did not finish",
    "Video import did not finish"};
inline constexpr LocalizedText kImportVideoSourceUnavailable{
    "MediaImport", "video.import.source_unavailable",
    "Message shown when an interrupted video's original file cannot be reopened", "Original video is unavailable"};
inline constexpr LocalizedText kImportVideoFailedTitle{"MediaImport", "video.import.failed.title",
                                                       "Title shown when a video cannot be decoded or transcribed",
                                                       "Video import failed"};
// The key doubles as the English here. transcribeImportedAudio recognises a silent file by
// StatusTexts::kNoSpeechDetected, not by this constant.
inline constexpr LocalizedText kImportNoSpeechDetected{"MediaImport", "No speech detected"};
// A translation must keep the %d. With three files left the English reads "Import stopped. Files
// not imported: 3", and the count after a colon needs no plural form.
inline constexpr LocalizedText kImportBatchStoppedNotImported{
    "MediaImport", "import_batch_stopped_not_imported",
    "Multi-file import stopped because the storage folder is unavailable; %d = files left unimported",
    "Import stopped. Files not imported: %d"};
// Shown in place of the transcript when the model fails to load; the load error itself travels
// separately as the error description.
inline constexpr LocalizedText kAudioImportFailedTitle{"MediaImport", "audio.import.failed.title",
                                                       "Audio import failed", "Audio import failed"};
inline constexpr LocalizedText kAudioImportFailedOK{"MediaImport", "OK", "OK"};
inline constexpr LocalizedText kImportDiskFull{
    "MediaImport", "import_disk_full",
    "Alert text when an imported file's note could not be saved because the disk is full",
    "The disk is full, so the imported file could not be saved. Free some space and try again."};
inline constexpr LocalizedText kImportCloudDownloadFailed{"MediaImport", "icloud_import_failed", "iCloud import error",
                                                          "The file could not be downloaded from the cloud."};
// One wording covers both outcomes of the staged copy check; the stored failure reason tells
// missing from changed.
inline constexpr LocalizedText kImportMediaUnavailable{"MediaImport", "audio.import.media_unavailable",
                                                       "Imported audio is missing or changed",
                                                       "Imported audio is missing or changed"};
