/*
 * Holds the wording of the meeting section as compile-time constants, so that the view model's
 * getters only have to pick one and call text() on it. Each constant gives the shared context, a
 * key, a note on where the text is used and the English wording, in that order. Most texts are
 * fixed labels; the three permission statuses are alternatives chosen by the current access state,
 * and the instruction appears only after a grant request has failed. Several sentences promise
 * behaviour that lives in the view model or the settings, so wording and behaviour have to change
 * together.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the Meeting Recording section of the settings page. Where the
// wording named the menu bar it names the tray. This desktop has no privacy
// pane for system audio: the sound server's output is the grant, so the
// permission row says what to do where another system would open its
// settings.
namespace MeetingRecordingSettingsTexts {

// Declared ahead of the texts because each of their initialisers uses it. All of them share this
// one context, so the keys below must differ from one another.
inline constexpr const char* kContext = "MeetingRecordingSettings";

inline constexpr LocalizedText kTitle{kContext, "meeting_settings_title", "Title of the meeting recording section",
                                      "Meeting Recording"};
inline constexpr LocalizedText kEnable{kContext, "meeting_settings_enable", "Switch: automatic meeting detection",
                                       "Enable Meeting Detection"};
// Names the same three services that have detection switches of their own in the view model:
// detectZoom, detectTeams and detectGoogleMeet. A service added or dropped there makes this
// sentence untrue.
inline constexpr LocalizedText kEnableDescription{
    kContext, "meeting_settings_enable_desc", "Description of the meeting detection switch",
    "Automatically detect and record meetings from Zoom, Teams, and Google Meet."};

// Title of the row whose second line is one of the three statuses that follow;
// permissionStatusText in the view model picks exactly one of them.
inline constexpr LocalizedText kPermission{kContext, "meeting_settings_permission",
                                           "Title of the row showing the permission meeting capture needs",
                                           "System Audio"};
inline constexpr LocalizedText kPermissionGranted{kContext, "meeting_settings_permission_granted",
                                                  "Status: the permission is granted", "System audio available"};
// Shown for needsRestart, where asking again would not help and only a new start does. The label
// of the matching restart button is not kept here but comes from RestartAppTexts.
inline constexpr LocalizedText kPermissionNeedsRestart{
    kContext, "screen_recording_needs_restart_status",
    "Status: the permission is already on in the system settings and applies only after Murmurscribe restarts",
    "Turns on after Murmurscribe restarts"};
// Also the fallback of permissionStatusText: whatever is neither granted nor needsRestart reads as
// this.
inline constexpr LocalizedText kPermissionRequired{kContext, "meeting_settings_permission_required",
                                                   "Status: the permission is missing", "Required for audio capture"};
inline constexpr LocalizedText kGrant{kContext, "meeting_settings_grant", "Button that asks for the permission",
                                      "Grant"};
// Shown only while access is notGranted and the last answered grant request ended that way too.
// The promise that the row updates on return is kept by applicationDidBecomeActive, which checks
// again when the application becomes active. The two literals join into one string, so the space
// after "or" before the break is part of the text.
inline constexpr LocalizedText kPermissionInstruction{
    kContext, "meeting_settings_permission_instruction",
    "What to do when the permission is still missing after Grant: system audio comes from the sound server",
    "Murmurscribe records the sound of your output device through the sound server. Make sure PulseAudio or "
    "PipeWire is running with an output device; this row updates when you come back to Murmurscribe."};

inline constexpr LocalizedText kAutoRecord{kContext, "meeting_settings_auto_record",
                                           "Switch: record detected meetings without asking",
                                           "Start recording automatically"};
// The words "enabled below" rely on the page placing the detection switches under this one.
inline constexpr LocalizedText kAutoRecordDescription{
    kContext, "meeting_settings_auto_record_desc", "Description of the automatic recording switch",
    "Skip the confirmation and start recording as soon as a meeting is detected. Only applies to the apps enabled "
    "below; recording always stays visible."};
inline constexpr LocalizedText kShowLivePanel{kContext, "meeting_settings_show_live_panel",
                                              "Open Live Transcript Panel", "Open Live Transcript Panel"};
inline constexpr LocalizedText kShowLivePanelDescription{
    kContext, "meeting_settings_show_live_panel_desc", "Description of the live transcript panel switch",
    "Open the floating transcript window when recording starts. Leave off for the compact recording indicator."};
inline constexpr LocalizedText kHideIndicator{kContext, "meeting_settings_hide_indicator",
                                              "Switch: record without the floating indicator",
                                              "Hide recording indicator"};
inline constexpr LocalizedText kHideIndicatorDescription{
    kContext, "meeting_settings_hide_indicator_desc", "Description of the hide recording indicator switch",
    "Record meetings without the floating indicator. Recording status stays in the tray."};

// Heads the detection choices; the texts from here on belong to that list.
inline constexpr LocalizedText kDetectApps{kContext, "meeting_settings_detect_apps",
                                           "Caption above the applications whose meetings are detected",
                                           "Detect these apps:"};
inline constexpr LocalizedText kBrowserManualStop{kContext, "meeting_settings_browser_manual_stop_desc",
                                                  "Note under Google Meet: a browser meeting may not end by itself",
                                                  "Browser meetings may require manual stop"};
// Narrower than the any-use choice further down: this one is about other meeting applications,
// told by their use of the microphone, while that one takes a recording by another application as
// enough. They are backed by two separate settings, so the wording has to keep them apart.
inline constexpr LocalizedText kOtherMeetingApps{kContext, "detect_other_meeting_apps_title",
                                                 "Detection of other meeting applications by their microphone use",
                                                 "Other meeting apps"};
inline constexpr LocalizedText kOtherMeetingAppsSubtitle{kContext, "detect_other_meeting_apps_subtitle",
                                                         "How other meeting applications are recognised",
                                                         "By their microphone use"};
inline constexpr LocalizedText kAnyMicUsage{kContext, "detect_any_mic_usage_title",
                                            "Detection of any microphone use by another application",
                                            "Any microphone use"};
inline constexpr LocalizedText kAnyMicUsageSubtitle{kContext, "detect_any_mic_usage_subtitle",
                                                    "Which microphone use counts as a meeting",
                                                    "Whenever another app records"};
inline constexpr LocalizedText kVideoSites{kContext, "detect_video_sites_title",
                                           "Detection of video call sites in a browser", "Video sites"};
inline constexpr LocalizedText kVideoSitesSubtitle{kContext, "detect_video_sites_subtitle",
                                                   "Where video sites are recognised", "Calls in a browser tab"};

} // namespace MeetingRecordingSettingsTexts
