#pragma once

#include <QHashFunctions>

#include <optional>
#include <vector>

// The playback speeds the transcript detail page offers for its own player;
// the raw value is the player's rate.
enum class PlaybackSpeed { x0_5, x0_75, x1_0, x1_25, x1_5, x2_0 };

// 0.5, 0.75, 1.0, 1.25, 1.5, 2.0.
float playbackSpeedRawValue(PlaybackSpeed speed);
// Only the six exact rates decode; anything else (a near rate included) is none.
std::optional<PlaybackSpeed> playbackSpeedFromRaw(float raw);
// In declared order, slowest first.
const std::vector<PlaybackSpeed>& allPlaybackSpeeds();

inline size_t qHash(PlaybackSpeed speed, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(speed), seed);
}
