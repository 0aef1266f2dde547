#pragma once

#include "core/LocalizedText.h"

// The user texts of the detail page's toolbar and more-actions menu.
namespace DetailMenuTexts {

inline constexpr const char* kContext = "DetailedTranscriptionView";

// The toolbar.
inline constexpr LocalizedText kBack{kContext, "onboarding_v3_back", "Back", "Back"};
inline constexpr LocalizedText kSearchHelp{kContext, "search_transcript_help", "Search Transcript",
                                           "Search Transcript"};
inline constexpr LocalizedText kSearchPlaceholder{kContext, "search_transcript", "Search in transcript",
                                                  "Search in transcript"};
inline constexpr LocalizedText kCloseSearch{kContext, "a11y_close_search", "Close search", "Close search"};
inline constexpr LocalizedText kAIChat{kContext, "ai.chat.title", "AI Assistant", "AI Assistant"};
inline constexpr LocalizedText kMoreActions{kContext, "more_actions", "More Actions", "More Actions"};
inline constexpr LocalizedText kDone{kContext, "edit_done", "Done", "Done"};

// The more-actions menu.
inline constexpr LocalizedText kEdit{kContext, "detail_edit_menu", "Edit title and transcript",
                                     "Edit Title and Transcript"};
inline constexpr LocalizedText kExitEdit{kContext, "edit_done", "Exit edit mode", "Done"};
inline constexpr LocalizedText kCopyTranscript{kContext, "Copy Transcript", "Button to copy transcript to clipboard"};
inline constexpr LocalizedText kCopyTimestampedTranscript{
    kContext, "Copy Timestamped Transcript", "Button to copy transcript with timestamps to clipboard"};
inline constexpr LocalizedText kCopyWithSpeakers{kContext, "speaker_copy_transcript", "Copy Transcript with Speakers",
                                                 "Copy Transcript with Speakers"};
inline constexpr LocalizedText kCopyAsConversation{kContext, "copy_as_conversation", "Copy as Conversation",
                                                   "Copy as Conversation"};
inline constexpr LocalizedText kConversationWithTimes{
    kContext, "export_layout_conversation_times", "Speaker layout example: one line per turn with the time",
    "With Times"};
inline constexpr LocalizedText kConversationWithoutTimes{
    kContext, "export_layout_conversation", "Speaker layout example: one line per turn without the time",
    "Without Times"};
inline constexpr LocalizedText kHideSpeakerLabels{kContext, "speaker_hide_labels", "Show the plain transcript",
                                                  "Hide Speaker Labels"};
inline constexpr LocalizedText kShowSpeakerLabels{kContext, "speaker_show_labels",
                                                  "Show the speaker-labelled transcript", "Show Speaker Labels"};
inline constexpr LocalizedText kIdentifySpeakers{kContext, "speaker_detect_button",
                                                 "Identify speakers in a transcript", "Identify Speakers"};
inline constexpr LocalizedText kRerunSpeakers{kContext, "speaker_rerun", "Re-run speaker detection",
                                              "Re-run Speaker Detection"};
inline constexpr LocalizedText kSpeakersUnavailable{
    kContext, "speaker_view_unavailable", "Why a note page's speaker entries cannot be chosen",
    "Speaker labels cannot be shown on this page yet."};
inline constexpr LocalizedText kExportAs{kContext, "export_as", "Export As", "Export As"};
inline constexpr LocalizedText kExportFormatText{kContext, "export_format_text", "Text", "Text"};
inline constexpr LocalizedText kExportFormatMarkdown{kContext, "export_format_markdown", "Markdown", "Markdown"};
inline constexpr LocalizedText kExportSRT{kContext, "SRT", "Subtitle format SRT"};
inline constexpr LocalizedText kExportVTT{kContext, "VTT", "Subtitle format WebVTT"};
inline constexpr LocalizedText kExportAudio{kContext, "export_audio", "Export Audio", "Export Audio"};
inline constexpr LocalizedText kFontSize{kContext, "Font Size", "Menu item for font size"};
inline constexpr LocalizedText kDeleteMessage{kContext, "Delete Message", "Delete current message"};

// The delete confirmation.
inline constexpr LocalizedText kDeleteTitle{kContext, "Delete Message?", "Delete message confirmation title"};
inline constexpr LocalizedText kDeleteRetention{kContext, "Deleted messages will be kept here for 30 days",
                                                "Recycle Bin retention explanation"};
inline constexpr LocalizedText kDelete{kContext, "Delete", "Delete button"};
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Cancel button"};

} // namespace DetailMenuTexts
