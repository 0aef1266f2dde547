#pragma once

#include "ui/players/VideoPlayerDisplayMode.h"

#include <QSizeF>

// The video player's arithmetic: the picture fitted to its space, the
// control bar's figures and where the subtitle may sit. Lengths in points;
// subtitle displacements are positive downwards. Pure.
namespace VideoPlayerLayout {

// Below this layout width the control bar leaves out the rate menu and the
// total duration.
inline constexpr double kCompactWidth = 480;
inline constexpr double kMinimumAspectRatio = 0.5625;
inline constexpr double kMaximumAspectRatio = 7.0 / 3.0;
// A subtitle keeps this far from the picture's top and bottom edges.
inline constexpr double kSubtitleEdgeMargin = 6;
inline constexpr double kSubtitleHitMargin = 6;

// The picture's width over height as drawn: 16:9 for one that is not a
// positive finite number, kept within 9:16 … 7:3.
double clampedAspectRatio(double aspectRatio);
// The largest frame of that ratio inside the space; 0 × 0 for an empty space.
QSizeF fittedVideoSize(QSizeF space, double aspectRatio);

bool isCompact(double layoutWidth);

struct ControlBarMetrics {
    double stackSpacing = 0;
    double horizontalPadding = 0;
    double topPadding = 0;
    double bottomPadding = 0;
    // The backdrop gradient's black at the bar's bottom.
    double gradientOpacity = 0;
    double buttonSpacing = 0;
    bool isCompact = false;

    bool operator==(const ControlBarMetrics&) const = default;
};
ControlBarMetrics controlBarMetrics(VideoPlayerDisplayMode mode, double layoutWidth);

// The video area's rounding: none in full screen.
double areaCornerRadius(VideoPlayerDisplayMode mode);
double pictureCornerRadius(VideoPlayerDisplayMode mode);

double subtitleBottomPadding(VideoPlayerDisplayMode mode, double videoHeight, bool controlsVisible);
double subtitleHorizontalPadding(double videoWidth);

struct OffsetRange {
    double lower = 0;
    double upper = 0;

    double clamped(double value) const;
    bool operator==(const OffsetRange&) const = default;
};
// The text may rise to 6 points below the picture's top; with the controls
// up it never sinks below its place, with them hidden to 6 points above the
// bottom.
OffsetRange subtitleOffsetRange(double videoHeight, double bottomPadding, double subtitleHeight,
                                bool controlsVisible);
// The stored fraction of the height plus a drag in progress, kept in range;
// 0 for an empty picture or a value that is not a number.
double displayedSubtitleOffset(double videoHeight, double storedOffset, double dragTranslation,
                               const OffsetRange& range);
// The fraction a drag ending at `translation` stores: a drop within
// max(4 % of the height, 12 points) of the default place snaps back to 0.
double committedSubtitleOffset(double videoHeight, double storedOffset, double translation, const OffsetRange& range);

} // namespace VideoPlayerLayout
