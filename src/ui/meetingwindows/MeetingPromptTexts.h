/*
 * Holds the wording of the meeting prompt as compile-time constants, each pairing a context and a
 * key with a description and the English text. MeetingPromptViewModel turns them into strings
 * through text() when its getters run.
 */
#pragma once

#include "core/LocalizedText.h"

// The meeting prompt's user texts.
namespace MeetingPromptTexts {

// One text serves as both tooltip and label, so dismissLabel() is its single reader in the view
// model.
inline constexpr LocalizedText kDismissTooltip{"MeetingPromptWindow", "meeting_prompt_dismiss_tooltip",
                                               "Tooltip and label of the meeting prompt's close button",
                                               "Don't record this meeting"};
inline constexpr LocalizedText kTitle{"MeetingPromptWindow", "meeting_prompt_title",
                                      "Title of the prompt offering to record a detected meeting",
                                      "Start Meeting Transcription"};
inline constexpr LocalizedText kSubtitle{"MeetingPromptWindow", "meeting_prompt_subtitle",
                                         "Subtitle of the meeting prompt: where the transcript goes",
                                         "Transcribing to Murmurscribe"};
inline constexpr LocalizedText kStart{"MeetingPromptWindow", "meeting_prompt_start",
                                      "Button of the meeting prompt that starts recording the meeting",
                                      "Start transcribing"};
// Heads the notice whatever its cause; only the detail below it varies.
inline constexpr LocalizedText kMicOnlyWarning{"MeetingPromptWindow", "meeting_mic_only_warning",
                                               "Notice on the meeting prompt when system audio cannot be captured",
                                               "System audio unavailable — recording microphone only"};
// noticeDetail() picks this one while micOnlyNeedsRestart is true.
inline constexpr LocalizedText kNeedsRestartDetail{
    "MeetingPromptWindow", "screen_recording_needs_restart_detail",
    "Detail of the meeting prompt's microphone-only notice when access is granted but needs a restart",
    "Needs system audio — fix in Settings › Meeting Recording / restart to finish"};
// The choice of noticeDetail() while micOnlyNeedsRestart is false, which is also the initial
// state. The English wording equals the restart detail's, but the key is its own, so the two can
// be translated apart.
inline constexpr LocalizedText kPermissionHintDetail{
    "MeetingPromptWindow", "meeting_note_other_side_audio_permission_hint",
    "Detail of the meeting prompt's microphone-only notice when Screen Recording access is missing",
    "Needs system audio — fix in Settings › Meeting Recording / restart to finish"};

} // namespace MeetingPromptTexts
