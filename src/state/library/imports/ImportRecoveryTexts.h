#pragma once

#include "core/LocalizedText.h"

// The user texts of the import leftovers and the interrupted-import repair.
// Where a key has no English text of its own the default is ours; one key
// carries different comments for the different moments it is shown.

inline constexpr LocalizedText kVideoImportIncompleteTitle{
    "ImportRecovery", "video.import.incomplete.title", "Title shown when a video import did not finish",
    "Video import did not finish"};
inline constexpr LocalizedText kAudioImportIncompleteRecovered{
    "ImportRecovery", "audio.import.incomplete.title", "Recovered audio import status", "Audio import did not finish"};
inline constexpr LocalizedText kAudioImportIncompleteVerified{
    "ImportRecovery", "audio.import.incomplete.title", "Audio import did not finish", "Audio import did not finish"};
inline constexpr LocalizedText kAudioImportMediaUnavailableRecovered{
    "ImportRecovery", "audio.import.media_unavailable", "Recovered audio import status", "Imported audio is missing"};
inline constexpr LocalizedText kAudioImportMediaMissing{
    "ImportRecovery", "audio.import.media_unavailable", "Imported audio is missing", "Imported audio is missing"};
inline constexpr LocalizedText kAudioImportMediaChanged{"ImportRecovery", "audio.import.media_unavailable",
                                                        "Imported audio is missing or changed",
                                                        "Imported audio is missing or changed"};
inline constexpr LocalizedText kVideoImportFailedTitle{"ImportRecovery", "video.import.failed.title",
                                                       "Video import failed", "Video import failed"};
inline constexpr LocalizedText kImportRecoveryOk{"ImportRecovery", "ok", "OK", "OK"};
inline constexpr LocalizedText kTranscriptionInterruptedAudioKept{
    "ImportRecovery", "transcription_interrupted_audio_kept",
    "Detail line of a note whose transcription stopped when the app quit unexpectedly",
    "The transcription was interrupted before it finished. Your audio was kept."};
