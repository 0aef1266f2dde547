#pragma once

#include "core/LocalizedText.h"

// The texts the audio import and its transcription write into notes and the
// status line, beside the shared status texts (StatusTexts) and those the
// import bookkeeping shares.

inline constexpr LocalizedText kImportBlockedWhileRecording{
    "MediaImport", "import_blocked_while_recording", "Import refused because a recording is in progress",
    "Stop the current recording before importing a file."};
// The same English as the note card's and the recovery's reading of the key.
inline constexpr LocalizedText kImportAudioIncompleteTitle{"MediaImport", "audio.import.incomplete.title",
                                                           "Audio import did not finish",
                                                           "Audio import did not finish"};
