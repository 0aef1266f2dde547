#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

// How a flow of chips is laid out: left to right, wrapping onto further
// lines, each line top-aligned. Unlike Qt's Flow, an item wider than the
// line is narrowed to the line and asked for its height at that width, so a
// long chip shrinks (its text elides or wraps) instead of sticking out.
// Pure: the caller measures, this only places.

struct FlowItem {
    // The item's ideal size, measured with no width proposed.
    QSizeF idealSize;
    // The item's height when given this width; none keeps the ideal height.
    std::function<double(double width)> heightAtWidth;
};

struct FlowArrangement {
    // The right edge of the widest line and the bottom of the last line.
    QSizeF size;
    // Top-left corner and size of each item, in item order.
    std::vector<QPointF> positions;
    std::vector<QSizeF> sizes;
};

// Lays the items out on lines of the proposed width: none (or a width that is
// not finite) is unbounded, a negative width counts as 0. The first item of a
// line never wraps, so an item at least as wide as the line stands alone.
FlowArrangement arrangeFlow(std::optional<double> proposedWidth, double spacing, const std::vector<FlowItem>& items);
