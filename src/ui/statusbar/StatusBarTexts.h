#pragma once

#include "core/LocalizedText.h"

// The status item's texts; "Recording", "Processing" and "Not Recording"
// are set as they stand and are not looked up.
namespace StatusBarTexts {

inline constexpr const char* kContext = "StatusBarController";

inline constexpr LocalizedText kReady{kContext, "Ready"};
inline constexpr LocalizedText kLoadingFirstTime{kContext, "Loading model...(first time will take 20s-1min)"};
inline constexpr LocalizedText kLoading{kContext, "Loading model..."};
// What the item says while it shows the copy's check mark.
inline constexpr LocalizedText kCopied{kContext, "Copied"};

} // namespace StatusBarTexts
