#pragma once

#include "core/LocalizedText.h"

// User texts that more than one operation of the app-wide state shows.

// The second half of a language refusal ("Deutsch: …", "yue: … (parakeet)").
inline constexpr LocalizedText kModelLanguageUnsupportedText{
    "VirevidState", "model_language_unsupported", "The selected model does not support this language",
    "The selected model does not support this language"};

// Shown in place of a ready model when its file is missing, at start-up and
// when a load or its retry finds no file.
inline constexpr LocalizedText kModelFileNotFoundText{
    "VirevidState", "model_error_file_not_found", "Shown in place of a ready model when its file is missing",
    "The speech model file could not be found. Download it again to use it."};
