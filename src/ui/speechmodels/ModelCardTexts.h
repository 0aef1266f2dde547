#pragma once

#include "core/LocalizedText.h"

// The texts of the speech model cards: their badges, trailing controls and
// menus, the cards of earlier releases' folders and the picker help.
namespace ModelCardTexts {

inline constexpr const char* kContext = "ModelCards";

inline constexpr LocalizedText kModelInstalled{kContext, "model_installed", "Installed", "Installed"};

} // namespace ModelCardTexts
