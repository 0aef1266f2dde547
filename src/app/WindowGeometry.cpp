/*
 * Plain arithmetic that sizes a window from the free screen area and positions one window over
 * another; it keeps no state and moves nothing itself.
 */
#include "app/WindowGeometry.h"

#include <algorithm>
#include <cmath>

QSize WindowGeometry::mainWindowDefaultSize(std::optional<QRect> visibleFrame) {
    // Left to the clamps, an empty frame would give 800 × 500 instead of the fallback.
    if (!visibleFrame || visibleFrame->isEmpty())
        return {1267, 810};
    const double width = std::clamp(visibleFrame->width() * 0.88, 800.0, 1320.0);
    const double height = std::clamp(visibleFrame->height() * 0.9, 500.0, 860.0);
    return {static_cast<int>(std::floor(width)), static_cast<int>(std::floor(height))};
}

QPoint WindowGeometry::centeredOver(const QRect& window, const QRect& anchor, const QRect& visibleFrame) {
    // A 1080-wide window over an anchor at x 86, 1267 wide, lands at 86 + 187 / 2 = 179.
    int x = anchor.x() + (anchor.width() - window.width()) / 2;
    int y = anchor.y() + (anchor.height() - window.height()) / 2;
    // A window larger than the frame keeps its top-left corner inside it.
    x = std::max(visibleFrame.x(), std::min(x, visibleFrame.x() + visibleFrame.width() - window.width()));
    y = std::max(visibleFrame.y(), std::min(y, visibleFrame.y() + visibleFrame.height() - window.height()));
    return {x, y};
}
