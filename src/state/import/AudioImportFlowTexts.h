#pragma once

#include "core/LocalizedText.h"

// The texts the audio import and its transcription write into notes and the
// status line, beside those the import bookkeeping shares.

inline constexpr LocalizedText kImportBlockedWhileRecording{
    "MediaImport", "import_blocked_while_recording", "Import refused because a recording is in progress",
    "Stop the current recording before importing a file."};
inline constexpr LocalizedText kImportProcessingAudio{"MediaImport", "Processing audio...",
                                                      "Shown while audio file is being processed"};
inline constexpr LocalizedText kImportDownloadingFromCloud{"MediaImport", "Downloading from iCloud...",
                                                           "Shown while downloading iCloud file"};
inline constexpr LocalizedText kImportTranscribing{"MediaImport", "Transcribing..."};
inline constexpr LocalizedText kImportLoadingModel{"MediaImport", "Loading model..."};
// The same English as the note card's and the recovery's reading of the key.
inline constexpr LocalizedText kImportAudioIncompleteTitle{"MediaImport", "audio.import.incomplete.title",
                                                           "Audio import did not finish",
                                                           "Audio import did not finish"};
