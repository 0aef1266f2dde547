/*
 * Turns the player's display mode, the space it has and the state of its controls into plain
 * numbers: the picture's size, the control bar's spacing and the subtitle's place. The subtitle
 * functions form a chain: the bottom padding sets the default place, the offset range follows from
 * that padding, and a drag is clamped to that range both when it is shown and when it is stored.
 */
#include "ui/players/VideoPlayerLayout.h"

#include <algorithm>
#include <cmath>

namespace VideoPlayerLayout {

double clampedAspectRatio(double aspectRatio) {
    const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 16.0 / 9.0;
    if (ratio <= kMinimumAspectRatio)
        return kMinimumAspectRatio;
    if (ratio > kMaximumAspectRatio)
        return kMaximumAspectRatio;
    return ratio;
}

QSizeF fittedVideoSize(QSizeF space, double aspectRatio) {
    const double width = space.width();
    const double height = space.height();
    // Negated comparisons also turn away NaN, so nothing below works with a missing size.
    if (!(width > 0) || !(height > 0))
        return {0, 0};
    const double ratio = clampedAspectRatio(aspectRatio);
    // Height is the limit here: 1000 × 500 at 16:9 would need 562.5 points of height, so the
    // picture becomes about 888.9 × 500.
    if (width / ratio > height)
        return {height * ratio, height};
    return {width, width / ratio};
}

bool isCompact(double layoutWidth) {
    return layoutWidth < kCompactWidth;
}

ControlBarMetrics controlBarMetrics(VideoPlayerDisplayMode mode, double layoutWidth) {
    const bool fullScreen = mode == VideoPlayerDisplayMode::fullScreen;
    ControlBarMetrics metrics;
    metrics.stackSpacing = fullScreen ? 16 : 10;
    metrics.horizontalPadding = fullScreen ? 32 : 16;
    metrics.topPadding = fullScreen ? 64 : 36;
    metrics.bottomPadding = fullScreen ? 24 : 12;
    metrics.gradientOpacity = fullScreen ? 0.82 : 0.72;
    metrics.isCompact = isCompact(layoutWidth);
    metrics.buttonSpacing = metrics.isCompact ? 14 : 20;
    return metrics;
}

double areaCornerRadius(VideoPlayerDisplayMode mode) {
    return mode == VideoPlayerDisplayMode::fullScreen ? 0 : 10;
}

double pictureCornerRadius(VideoPlayerDisplayMode mode) {
    return mode == VideoPlayerDisplayMode::fullScreen ? 0 : 6;
}

double subtitleBottomPadding(VideoPlayerDisplayMode mode, double videoHeight, bool controlsVisible) {
    if (!controlsVisible)
        return std::max(0.045 * videoHeight, 10.0);
    if (mode == VideoPlayerDisplayMode::fullScreen)
        return std::max(0.11 * videoHeight, 112.0);
    return 94;
}

double subtitleHorizontalPadding(double videoWidth) {
    return std::max(0.055 * videoWidth, 12.0);
}

double OffsetRange::clamped(double value) const {
    return std::min(std::max(value, lower), upper);
}

OffsetRange subtitleOffsetRange(double videoHeight, double bottomPadding, double subtitleHeight,
                                bool controlsVisible) {
    OffsetRange range;
    // For a 400-point picture with padding 94 and a 40-point text the lower bound is -260; a text
    // too tall for the picture gives 0. The two bounds thus enclose 0, the default place.
    range.lower = -std::max(videoHeight - bottomPadding - subtitleHeight - kSubtitleEdgeMargin, 0.0);
    range.upper = controlsVisible ? 0 : std::max(bottomPadding - kSubtitleEdgeMargin, 0.0);
    return range;
}

double displayedSubtitleOffset(double videoHeight, double storedOffset, double dragTranslation,
                               const OffsetRange& range) {
    if (!(videoHeight > 0) || !std::isfinite(storedOffset) || !std::isfinite(dragTranslation))
        return 0;
    return range.clamped(videoHeight * storedOffset + dragTranslation);
}

double committedSubtitleOffset(double videoHeight, double storedOffset, double translation, const OffsetRange& range) {
    if (!(videoHeight > 0))
        return 0;
    double displacement = 0;
    if (std::isfinite(storedOffset) && std::isfinite(translation))
        displacement = range.clamped(translation + videoHeight * storedOffset);
    // The limit is exclusive and measured after clamping. At a height of 400 it is 16 points, so
    // 16 stores 0 and -100 stores -0.25, which scales with the picture.
    if (std::isfinite(displacement) && std::abs(displacement) > std::max(0.04 * videoHeight, 12.0))
        return displacement / videoHeight;
    return 0;
}

} // namespace VideoPlayerLayout
