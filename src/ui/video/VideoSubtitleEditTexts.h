#pragma once

#include "core/LocalizedText.h"

namespace VideoSubtitleEditTexts {

inline constexpr const char* kContext = "VideoSubtitleEditorView";

inline constexpr LocalizedText kSaveFailed{kContext, "Murmurscribe could not save the edited subtitles.",
                                           "Alert when the edited subtitle cues could not be written to the library"};
inline constexpr LocalizedText kOK{kContext, "OK", "Button: close the alert"};
inline constexpr LocalizedText kError{kContext, "Error", "Title of the video page's error alert"};
inline constexpr LocalizedText kVideoNotFound{kContext, "Video file not found",
                                              "The video page cannot find the note's original video"};
inline constexpr LocalizedText kVideoMayHaveMoved{kContext, "The original video file may have been moved or deleted.",
                                                  "Why the video page shows no video"};
inline constexpr LocalizedText kLocateVideo{kContext, "Locate Video…", "Relink a moved video file"};
inline constexpr LocalizedText kLoadingTranscript{kContext, "Loading transcript…", "Video transcript loading state"};
inline constexpr LocalizedText kNoSoundOutput{
    kContext, "video_no_sound_output", "Alert when the video cannot play because no sound output can be opened",
    "The video could not be played: no sound output is available. Check that the sound server (PulseAudio or "
    "PipeWire) is running."};
inline constexpr LocalizedText kNoTranscript{kContext, "No transcript available", "Video has no transcript segments"};

} // namespace VideoSubtitleEditTexts
