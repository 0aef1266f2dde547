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
// Under the transcript of an import whose file ends before the length it
// declares: %1 is the part that was read, %2 the declared length (mm:ss).
inline constexpr LocalizedText kImportEndedEarly{
    "MediaImport", "audio.import.ended_early",
    "The imported file ended before its declared length; %1 = the length read, %2 = the declared length",
    "The file ended early: only %1 of its %2 could be read and transcribed."};
