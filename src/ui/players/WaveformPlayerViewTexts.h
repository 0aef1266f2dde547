/*
 * Holds the strip's wording as compile-time constants, which the view model turns into strings by
 * calling text() when a label is asked for.
 */
#pragma once

#include "core/LocalizedText.h"

// The audio player strip's tooltips, spoken names and values.
namespace WaveformPlayerViewTexts {

// Every entry below uses this one context, so changing it moves them all.
inline constexpr const char* kContext = "WaveformPlayerView";
inline constexpr LocalizedText kSkipBackward{kContext, "skip_backward_5s", "Skip backward 5 seconds",
                                             "Skip backward 5 seconds"};
inline constexpr LocalizedText kSkipForward{kContext, "skip_forward_15s", "Skip forward 15 seconds",
                                            "Skip forward 15 seconds"};
inline constexpr LocalizedText kPlay{kContext, "play_playback", "Play", "Play"};
inline constexpr LocalizedText kPause{kContext, "pause_playback", "Pause", "Pause"};
inline constexpr LocalizedText kPlaybackSpeed{kContext, "Playback speed", "Playback speed"};
// The view model fills %1 through QString::arg with the speed label stripped of its multiplication
// sign, so a wording without %1 would lose the number.
inline constexpr LocalizedText kPlaybackSpeedValue{
    kContext, "a11y_playback_speed_value",
    "VoiceOver value of the playback speed control; %@ is a number such as 1.5", "%1 times"};
// The whole strip, where the keyboard meets it before its controls.
inline constexpr LocalizedText kPlayer{kContext, "player_name", "Spoken name of the page's audio player",
                                       "Audio player"};

} // namespace WaveformPlayerViewTexts
