#pragma once

#include "core/LocalizedText.h"

// The texts of a subtitle cue row.
namespace SubtitleCueRowTexts {

inline constexpr const char* kContext = "SubtitleSegmentEditView";

inline constexpr LocalizedText kEditSubtitle{kContext, "Edit subtitle", "Tooltip and action: edit this subtitle"};
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Cancel the subtitle edit"};
inline constexpr LocalizedText kSave{kContext, "Save", "Save the edited subtitle"};

} // namespace SubtitleCueRowTexts
