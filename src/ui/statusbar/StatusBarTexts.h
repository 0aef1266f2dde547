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

// The menu's rows.
inline constexpr LocalizedText kOpen{kContext, "Open Murmurscribe"};
// Followed by "..." after the lookup.
inline constexpr LocalizedText kSettings{kContext, "Settings"};
inline constexpr LocalizedText kSelectMicrophone{kContext, "Select Microphone"};
inline constexpr LocalizedText kStartRecording{kContext, "Start Recording"};
inline constexpr LocalizedText kStopRecording{kContext, "Stop Recording"};
inline constexpr LocalizedText kPauseRecording{kContext, "recording_pause",
                                               "Menu bar ordinary recording pause/resume action", "Pause recording"};
inline constexpr LocalizedText kResumeRecording{kContext, "recording_resume",
                                                "Menu bar ordinary recording pause/resume action", "Resume recording"};
inline constexpr LocalizedText kStartMeeting{kContext, "Start Meeting Recording", "Menu bar item"};
inline constexpr LocalizedText kStopMeeting{kContext, "Stop Meeting Recording", "Menu bar item"};
inline constexpr LocalizedText kShowLivePanel{kContext, "meeting_settings_show_live_panel",
                                              "Open Live Transcript Panel", "Open Live Transcript Panel"};
// The one-line preview of the newest transcription.
inline constexpr LocalizedText kCopyWithPreview{kContext, "copy_last_transcription_menu_item",
                                                "Menu bar item: copy the latest transcription; %@ is a one-line preview",
                                                "Copy \u201c%1\u201d"};
inline constexpr LocalizedText kCopyGeneric{kContext, "copy_last_transcription",
                                            "Copy the most recent transcription to the clipboard",
                                            "Copy Last Transcription"};
// The short version, then the build number.
inline constexpr LocalizedText kVersion{kContext, "Version %@ (%@)", nullptr, "Version %1 (%2)"};
// Followed by "..." after the lookup.
inline constexpr LocalizedText kCheckForUpdates{kContext, "Check for Updates"};
inline constexpr LocalizedText kFeedback{kContext, "Feedback"};
inline constexpr LocalizedText kQuit{kContext, "Quit Murmurscribe"};

} // namespace StatusBarTexts
