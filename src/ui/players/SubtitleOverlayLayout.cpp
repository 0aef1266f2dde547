/*
 * Computes the subtitle's measures from the picture's size and the display mode, keeping no state.
 * The base font size comes first, the user's factor scales it, and the full-screen outline follows
 * from the scaled result. Width and line spacing do not depend on the font.
 */
#include "ui/players/SubtitleOverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The upper bound above it, the lower one below it or for a value that is
// not a number.
double limited(double value, double lower, double upper) {
    if (value > upper)
        return upper;
    if (!(value >= lower))
        return lower;
    return value;
}

double shorterSide(QSizeF size) {
    return std::min(size.width(), size.height());
}

} // namespace

namespace SubtitleOverlayLayout {

double baseFontSize(QSizeF videoSize, SubtitleOverlayDisplayMode mode) {
    const double side = shorterSide(videoSize);
    // A 1920 × 1080 picture gives 1080 × 0.037 = 39.96, just under the upper bound.
    if (mode == SubtitleOverlayDisplayMode::fullScreen)
        return limited(side * 0.037, 20, 42);
    return limited(side * 0.035, 12, 20);
}

double fontSize(QSizeF videoSize, SubtitleOverlayDisplayMode mode, double sizeScale) {
    // The factor applies after the bounds, so the result may leave them: 42 at a factor of 1.5 is
    // 63.
    return baseFontSize(videoSize, mode) * sizeScale;
}

double lineSpacing(SubtitleOverlayDisplayMode mode) {
    return mode == SubtitleOverlayDisplayMode::fullScreen ? 3 : 2;
}

double outlineWidth(QSizeF videoSize, SubtitleOverlayDisplayMode mode, double sizeScale) {
    if (mode == SubtitleOverlayDisplayMode::inline_)
        return 1;
    return std::clamp(fontSize(videoSize, mode, sizeScale) * 0.052, 1.35, 2.2);
}

QList<QPointF> outlineOffsets(double a) {
    // A diagonal copy lies 0.72 × √2, about 1.02 times the reach, from the text, so all eight sit
    // at nearly the same distance.
    const double d = 0.72 * a;
    return {QPointF(-a, 0), QPointF(a, 0),  QPointF(0, -a), QPointF(0, a),
            QPointF(-d, -d), QPointF(d, -d), QPointF(-d, d), QPointF(d, d)};
}

double maximumWidth(QSizeF videoSize, SubtitleOverlayDisplayMode mode) {
    const double share = mode == SubtitleOverlayDisplayMode::fullScreen ? 0.84 : 0.86;
    const double width = videoSize.width() * share;
    // Written so that a width that is not a number also gives 120.
    return width > 120 ? width : 120;
}

double combinedHeight(double first, double second) {
    return std::max(first, second);
}

} // namespace SubtitleOverlayLayout
