#pragma once

#include "core/LocalizedText.h"
#include "meeting/coordinator/ScreenRecordingPanelTexts.h"
#include "ui/design/RestartAppTexts.h"

// The user texts of a meeting note's notice that the other participants'
// audio is missing. The restart explanation is the Screen Recording panels'
// own, and the restart button's title is shared with every restart offer.
namespace MeetingMissingOtherSideAudioNoticeTexts {

inline constexpr LocalizedText kMarkerTitle{"MeetingMissingOtherSideAudioNotice",
                                            "meeting_note_other_side_audio_missing",
                                            "Marker on a meeting note recorded without the other participants",
                                            "No audio from other participants"};
inline constexpr LocalizedText kPermissionHint{
    "MeetingMissingOtherSideAudioNotice", "meeting_note_other_side_audio_permission_hint",
    "Link on a meeting note recorded without system audio, leading to the meeting recording settings",
    "Needs system audio \u2014 fix in Settings \u203a Meeting Recording"};
inline constexpr LocalizedText kOpenSettingsHint{"MeetingMissingOtherSideAudioNotice", "Open Settings",
                                                 "Screen-reader hint of the meeting note's settings link"};
inline constexpr const LocalizedText& kNeedsRestartDetail = ScreenRecordingPanelTexts::kNeedsRestartDetail;
inline constexpr const LocalizedText& kRestartButton = RestartAppTexts::kRestartApp;

} // namespace MeetingMissingOtherSideAudioNoticeTexts
