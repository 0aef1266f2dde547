#pragma once

#include "core/LocalizedText.h"

// The relink's panel, its confirmations and its failures, and the metadata
// load's alert. Without a given English text, the key is its own.
namespace VideoRelinkTexts {

inline constexpr const char* kContext = "VideoSubtitleEditorView";

inline constexpr LocalizedText kPanelTitle{kContext, "Locate Video", "Relink missing original video"};
inline constexpr LocalizedText kPanelMessage{kContext, "Choose the original video for this transcript.",
                                             "Relink missing original video guidance"};
inline constexpr LocalizedText kIdentityMismatch{kContext, "video_relink_identity_mismatch",
                                                 "Prevent relinking a transcript to a different video",
                                                 "The selected video does not match this transcript."};
inline constexpr LocalizedText kSaveFailed{kContext, "video_relink_save_failed", "Relink bookmark persistence failed",
                                           "Murmurscribe could not save the new video location."};
inline constexpr LocalizedText kReopenFailed{kContext, "video_relink_reopen_failed",
                                             "Relink bookmark could not be resolved",
                                             "Murmurscribe could not reopen the selected video."};
inline constexpr LocalizedText kUnverifiedTitle{kContext, "video_relink_unverified_title",
                                                "Relink warning when legacy transcript has no reference duration",
                                                "Could not fully verify this video"};
inline constexpr LocalizedText kUnverifiedMessage{
    kContext, "video_relink_unverified_message", "Relink warning when legacy transcript has no reference duration",
    "Murmurscribe has no saved media identity for this older transcript. Link \u201c%@\u201d anyway?"};
inline constexpr LocalizedText kConfirmTitle{kContext, "video_relink_confirm_title",
                                             "Relink warning for changed filename or file size", "Confirm this video"};
inline constexpr LocalizedText kConfirmMessage{
    kContext, "video_relink_confirm_message", "Relink warning for changed filename or file size",
    "This file has a different name or size, but its duration and media tracks match. Link \u201c%@\u201d anyway?"};
inline constexpr LocalizedText kConfirmAction{kContext, "video_relink_confirm_action", "Confirm a video relink",
                                              "Link Video"};
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Button: keep the transcript's video as it is"};
inline constexpr LocalizedText kMetadataFailed{kContext, "Failed to load video metadata",
                                               "Alert when the video's duration or size cannot be read"};

} // namespace VideoRelinkTexts
