#pragma once

#include "ui/players/VideoPlayerDisplayMode.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

// How the subtitle over a video is set: its font, outline and width follow
// the displayed picture's size, the display mode and the user's size factor.
// Pure.
namespace SubtitleOverlayLayout {

// The text may shrink to this share of its font size before it is cut.
inline constexpr double kMinimumScaleFactor = 0.88;
inline constexpr int kMaximumLines = 2;
inline constexpr int kOutlineCopies = 8;
inline constexpr double kOutlineOpacity = 0.96;
inline constexpr double kShadowOpacity = 0.72;
inline constexpr double kShadowRadius = 1.5;
inline constexpr double kShadowOffsetY = 1;

// The font size before the user's factor: a share of the picture's shorter
// side, kept within the mode's bounds (the lower one for a size that is not
// a number).
double baseFontSize(QSizeF videoSize, SubtitleOverlayDisplayMode mode);
double fontSize(QSizeF videoSize, SubtitleOverlayDisplayMode mode, double sizeScale);
double lineSpacing(SubtitleOverlayDisplayMode mode);
// The outline's reach: 1 inline; in full screen a share of the font size,
// within 1.35 … 2.2.
double outlineWidth(QSizeF videoSize, SubtitleOverlayDisplayMode mode, double sizeScale);
// Where the eight outline copies sit, x to the right and y down.
QList<QPointF> outlineOffsets(double outlineWidth);
// The widest the text may be; never below 120, so it can pass a very
// narrow picture.
double maximumWidth(QSizeF videoSize, SubtitleOverlayDisplayMode mode);
// Two overlays' measured heights make the larger; no overlay measures 0.
double combinedHeight(double first, double second);

} // namespace SubtitleOverlayLayout
