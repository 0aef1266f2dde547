#pragma once

// Where a video player shows: inside the video page or as the whole content
// of the full-screen window. `inline` is a C++ keyword, hence the underscore.
enum class VideoPlayerDisplayMode { inline_, fullScreen };

// The subtitle overlay's own mode; the player passes `fullScreen` exactly
// when it is full screen itself.
enum class SubtitleOverlayDisplayMode { inline_, fullScreen };

constexpr SubtitleOverlayDisplayMode subtitleOverlayDisplayMode(VideoPlayerDisplayMode mode) {
    return mode == VideoPlayerDisplayMode::fullScreen ? SubtitleOverlayDisplayMode::fullScreen
                                                      : SubtitleOverlayDisplayMode::inline_;
}
