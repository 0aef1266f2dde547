#pragma once

#include <QString>

#include <array>

// The video player's rates, in its menu's order.
inline constexpr std::array<float, 5> kVideoPlaybackRates{0.75F, 1.0F, 1.25F, 1.5F, 2.0F};

// Seconds as the player's clock labels show them: "05:07" under an hour,
// "1:02:03" from an hour on. A time that is not a finite, non-negative number
// reads as 0.
QString formatPlaybackClock(double seconds);
// A rate as its menu shows it: "0.75×", "1×", "2×".
QString formatPlaybackRate(float rate);

// The video player's user texts, localised.
namespace VideoPlayerTexts {

QString skipBackwardLabel();
QString skipForwardLabel();
QString playLabel();
QString pauseLabel();
QString enterFullScreenLabel();
QString exitFullScreenLabel();
QString subtitlesLabel();
QString showSubtitlesLabel();
QString subtitleSizeLabel();
QString resetSubtitlePositionLabel();
QString playbackSpeedLabel();
// What the screen reader says of the rate menu: the rate as a number ("1.5").
QString playbackSpeedValue(float rate);

} // namespace VideoPlayerTexts
