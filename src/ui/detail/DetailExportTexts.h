#pragma once

#include "core/LocalizedText.h"

// The user texts of the detail page's exports: the export alert's title and
// messages. "%1" stands for the system's description of a failure.
namespace DetailExportTexts {

inline constexpr LocalizedText kExportFailed{"DetailedTranscriptionView", "export_failed", "Export Failed",
                                             "Export Failed"};
inline constexpr LocalizedText kExportNoTimestamp{"DetailedTranscriptionView", "export_no_timestamp",
                                                  "Timestamped text is not available for this message.",
                                                  "Timestamped text is not available for this message."};
inline constexpr LocalizedText kExportSRTConvertFailed{"DetailedTranscriptionView", "export_srt_convert_failed",
                                                       "Could not convert transcription to SRT format.",
                                                       "Could not convert transcription to SRT format."};
inline constexpr LocalizedText kExportAudioUnavailable{
    "DetailedTranscriptionView", "export_audio_unavailable",
    "The audio file for this message is not available (it may have been deleted).",
    "The audio file for this message is not available (it may have been deleted)."};
inline constexpr LocalizedText kExportSRTSaveFailed{"DetailedTranscriptionView", "export_srt_save_failed",
                                                    "Could not save the SRT file: %@",
                                                    "Could not save the SRT file: %1"};
inline constexpr LocalizedText kExportAudioCopyFailed{"DetailedTranscriptionView", "export_audio_copy_failed",
                                                      "Could not copy the audio file: %@",
                                                      "Could not copy the audio file: %1"};
// Why an export onto the note's own audio file is refused: the copy would
// destroy the only copy of the recording.
inline constexpr LocalizedText kExportAudioOntoSource{"DetailedTranscriptionView", "export_audio_onto_source",
                                                      "Why the audio file could not be exported over itself",
                                                      "The destination is the note's own audio file."};

} // namespace DetailExportTexts
