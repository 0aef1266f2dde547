#pragma once

#include "core/LocalizedText.h"

// The texts of the chat's toolbar entry and of its popover for a missing
// language model on a note's page.
namespace AIChatHostTexts {

inline constexpr const char* kContext = "DetailedTranscriptionView";

inline constexpr LocalizedText kNeedsModel{
    kContext, "ai.chat.needs_model", "Needs model",
    "Download and activate a local language model to chat about this transcript on this computer."};
inline constexpr LocalizedText kNeedsModelButton{kContext, "ai.chat.needs_model.button", "Open Settings",
                                                 "Open Settings"};

} // namespace AIChatHostTexts
