#pragma once

#include "core/LocalizedText.h"

// The texts of the live panel's capture status section that the capture
// manager does not give: the track names, the notices the panel itself
// raises and the permission link.
namespace MeetingCaptureStatusTexts {

inline constexpr const char* kContext = "MeetingCaptureStatusSection";

inline constexpr LocalizedText kMicrophone{kContext, "meeting_source_microphone", "Microphone source label",
                                           "Microphone"};
inline constexpr LocalizedText kSystemAudio{kContext, "meeting_source_system_audio", "System audio source label",
                                            "System Audio"};
// The notice of a missing microphone, and what its row says instead of a level.
inline constexpr LocalizedText kSystemOnly{kContext, "meeting_health_system_only", "Recording system audio only",
                                           "Recording system audio only"};
inline constexpr LocalizedText kMicrophoneRecovery{
    kContext, "meeting_capture_microphone_recovery", "How to recover when meeting microphone is unavailable",
    "Check that your microphone is connected and chosen as the input device in your sound settings. The other "
    "side of the call is still recorded."};
inline constexpr LocalizedText kSilent{kContext, "meeting_health_silent", "No sound detected", "No sound detected"};
inline constexpr LocalizedText kAllAudioRecovery{
    kContext, "meeting_capture_all_audio_recovery", "How to recover when no meeting audio is detected",
    "Make sure the call is playing through your default output device and that your microphone is not muted."};
inline constexpr LocalizedText kCatchingUp{kContext, "meeting_transcript_catching_up",
                                           "Transcript is behind while audio remains safe",
                                           "Transcript is catching up. Your audio is safe."};
inline constexpr LocalizedText kDelayed{kContext, "meeting_transcript_delayed",
                                        "Transcript is behind while audio remains safe",
                                        "Transcript is delayed. Your audio is safe and it will catch up."};
// The key is its own English text.
inline constexpr LocalizedText kOpenSettings{kContext, "Open Settings", "Open System Settings"};

} // namespace MeetingCaptureStatusTexts
