/*
 * Places items in one pass with a running corner (x, y), growing the current line's height and the
 * widest right edge as it goes.
 */
#include "ui/design/FlowArrangement.h"

#include <algorithm>
#include <cmath>

FlowArrangement arrangeFlow(std::optional<double> proposedWidth, double spacing, const std::vector<FlowItem>& items) {
    std::optional<double> lineWidth;
    if (proposedWidth && std::isfinite(*proposedWidth))
        lineWidth = std::max(0.0, *proposedWidth);

    FlowArrangement arrangement;
    arrangement.positions.reserve(items.size());
    arrangement.sizes.reserve(items.size());
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    double totalWidth = 0;
    for (const FlowItem& item : items) {
        double width = item.idealSize.width();
        double height = item.idealSize.height();
        if (lineWidth && width > *lineWidth) {
            if (item.heightAtWidth)
                height = item.heightAtWidth(*lineWidth);
            width = *lineWidth;
        }
        // With a width of 100 and spacing 8, a 60 wide item leaves x at 68; a 40 wide one would
        // end at 108, so it wraps.
        if (lineWidth && x > 0 && x + width > *lineWidth) {
            y = (spacing + lineHeight) + y;
            lineHeight = 0;
            x = 0;
        }
        arrangement.positions.emplace_back(x, y);
        arrangement.sizes.emplace_back(width, height);
        lineHeight = std::max(lineHeight, height);
        x = (spacing + width) + x;
        // x already includes the gap after the item, which must not count towards the width.
        totalWidth = std::max(totalWidth, x - spacing);
    }
    // No items give a size of 0 by 0.
    arrangement.size = QSizeF(totalWidth, lineHeight + y);
    return arrangement;
}
