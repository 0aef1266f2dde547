#pragma once

#include "core/LocalizedText.h"

// The texts of the live panel's transcript and preview lists.
namespace MeetingLiveListTexts {

// Under the last row while the meeting records.
inline constexpr LocalizedText kListening{"LivePanel", "meeting_listening", nullptr, "Listening..."};
// In an empty list before anything was transcribed, and in the preview's
// empty list while the preview is paused or off.
inline constexpr LocalizedText kListeningHint{"LivePanel", "meeting_listening_hint", nullptr,
                                              "The transcript appears here as people speak."};
// The lists' context menu item; the key is its own English text.
inline constexpr LocalizedText kCopyTranscript{"LivePanel", "Copy Transcript",
                                               "Button to copy transcript to clipboard"};

} // namespace MeetingLiveListTexts
