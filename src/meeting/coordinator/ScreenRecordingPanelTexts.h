/*
 * Defines the panel texts as compile-time constants, which being inline are one object each across
 * all the sources that include them. Each entry holds a context name shared by the whole set, a
 * key, a note on the text's meaning and the English wording shown to the user. The note and the
 * wording can differ, so a change to one does not carry over to the other.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts of the Screen Recording panels, declared once for the
// coordinator (the headline) and the panels' views. Linux has no settings
// page the panels could open, so the explanations say where to look.
namespace ScreenRecordingPanelTexts {

inline constexpr LocalizedText kPermissionRequiredTitle{"ScreenRecordingPanels", "permission_required_title",
                                                        "Permission Required", "Permission Required"};
// Here the note names the permission while the wording names what it is for.
inline constexpr LocalizedText kScreenRecordingTitle{"ScreenRecordingPanels", "permission_screen_recording_title",
                                                     "Screen Recording Permission", "System Audio"};
// The wording is three adjacent literals joined into one string; the space closing each of the
// first two keeps the words apart.
inline constexpr LocalizedText kScreenRecordingDescription{
    "ScreenRecordingPanels", "permission_screen_recording_desc",
    "Why meetings need Screen Recording: other participants come from system audio; any headphones work",
    "Meetings record the other participants from your computer's sound output, so any headphones work. "
    "Murmurscribe listens to the output through the sound server: make sure it is running and an output "
    "device is chosen in your sound settings."};
inline constexpr LocalizedText kWaiting{"ScreenRecordingPanels", "permission_waiting", "Waiting for permission",
                                        "Waiting for permission"};
inline constexpr LocalizedText kCancelRecording{"ScreenRecordingPanels", "permission_cancel_recording",
                                                "Cancel Recording", "Cancel Recording"};
inline constexpr LocalizedText kRegrantTitle{"ScreenRecordingPanels", "meeting_system_audio_regrant_title",
                                             "Last meeting recorded without system audio",
                                             "Last meeting recorded without system audio"};
// For recording that is off, unlike `kNeedsRestartDetail`, where it is on but not yet in effect.
// "Check again" refers to the action worded in `kRegrantButton`, so the two should change
// together.
inline constexpr LocalizedText kRegrantDescription{
    "ScreenRecordingPanels", "meeting_system_audio_regrant_desc",
    "Explains Screen Recording is off and what re-granting does",
    "System audio recording is off, so only your microphone was recorded. Check again to "
    "record the other participants in your next meeting; if it stays off, check in your sound settings that "
    "an output device is chosen."};
inline constexpr LocalizedText kNeedsRestartDetail{
    "ScreenRecordingPanels", "screen_recording_needs_restart_detail",
    "MQ-475: post-meeting panel / meeting note — the permission is on but applies only after the app restarts",
    "System audio recording is on. Restart Murmurscribe to start using it."};
inline constexpr LocalizedText kRegrantButton{"ScreenRecordingPanels", "meeting_system_audio_regrant_button",
                                              "Grant Screen Recording access again",
                                              "Check system audio again"};
// The key does not follow the constant's name or the prefixes of the other entries, so look for it
// by its literal text.
inline constexpr LocalizedText kLater{"ScreenRecordingPanels", "update_later", "Later", "Later"};

} // namespace ScreenRecordingPanelTexts
