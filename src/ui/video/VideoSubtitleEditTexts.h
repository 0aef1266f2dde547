#pragma once

#include "core/LocalizedText.h"

namespace VideoSubtitleEditTexts {

inline constexpr const char* kContext = "VideoSubtitleEditorView";

inline constexpr LocalizedText kSaveFailed{kContext, "Murmurscribe could not save the edited subtitles.",
                                           "Alert when the edited subtitle cues could not be written to the library"};
inline constexpr LocalizedText kOK{kContext, "OK", "Button: close the alert"};

} // namespace VideoSubtitleEditTexts
