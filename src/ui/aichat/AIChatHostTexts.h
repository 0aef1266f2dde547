#pragma once

#include "core/LocalizedText.h"
#include "ui/aichat/AIChatTexts.h"

// The texts of the chat's toolbar entry and of its popover for a missing
// language model on a note's page.
namespace AIChatHostTexts {

// The popover says what the panel says without a model, in the same words.
using AIChatTexts::kNeedsModel;
using AIChatTexts::kNeedsModelButton;

} // namespace AIChatHostTexts
