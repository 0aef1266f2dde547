#pragma once

#include "core/LocalizedText.h"

// User texts that more than one operation of the app-wide state shows.

// The second half of a language refusal ("Deutsch: …", "yue: … (parakeet)").
inline constexpr LocalizedText kModelLanguageUnsupportedText{
    "VirevidState", "model_language_unsupported", "The selected model does not support this language",
    "The selected model does not support this language"};
