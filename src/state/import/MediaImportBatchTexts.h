#pragma once

#include "core/LocalizedText.h"

// The alert that drops opened files when the speech model failed to load.
inline constexpr LocalizedText kOpenedFilesTranscriptionError{"MediaImport", "transcription_error",
                                                              "Transcription error", "Transcription error"};
inline constexpr LocalizedText kOpenedFilesErrorOK{"MediaImport", "OK", "OK"};
