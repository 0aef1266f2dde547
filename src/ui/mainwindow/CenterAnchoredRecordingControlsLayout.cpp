/*
 * Keeps the first item in the exact centre and hangs the second off its right side. Measuring
 * reserves the second item's room on both sides, and placing relies on that: in narrower bounds
 * the second item's frame can run past the right edge, since nothing is shrunk or clipped.
 */
#include "ui/mainwindow/CenterAnchoredRecordingControlsLayout.h"

#include <algorithm>

namespace {

constexpr double kEmptyDimension = 10;

} // namespace

QSizeF CenterAnchoredRecordingControlsLayout::sizeThatFits(std::optional<double> proposedWidth,
                                                           std::optional<double> proposedHeight,
                                                           const QList<QSizeF>& idealSizes) const {
    if (idealSizes.isEmpty())
        return {proposedWidth.value_or(kEmptyDimension), proposedHeight.value_or(kEmptyDimension)};
    const QSizeF first = idealSizes.at(0);
    const QSizeF second = idealSizes.size() > 1 ? idealSizes.at(1) : QSizeF(0, 0);
    // The spacing counts even without a second subview.
    const double reach = spacing + first.width() * 0.5 + second.width();
    // With spacing 8, a first width of 60 and a second of 40, the reach is 8 + 30 + 40 = 78 and
    // the width 156. A proposed width replaces this outright, even a smaller one.
    const double width = proposedWidth.value_or(std::max(first.width(), 2 * reach));
    const double height = proposedHeight.value_or(std::max(first.height(), second.height()));
    return {width, height};
}

QList<std::optional<QRectF>>
CenterAnchoredRecordingControlsLayout::placeSubviews(const QRectF& bounds, const QList<QSizeF>& idealSizes) const {
    // Entries start without a frame, and those from the third on stay so.
    QList<std::optional<QRectF>> frames(idealSizes.size());
    if (idealSizes.isEmpty())
        return frames;
    const QPointF centre = bounds.center();
    const QSizeF first = idealSizes.at(0);
    frames[0] = QRectF(centre.x() - first.width() * 0.5, centre.y() - first.height() * 0.5, first.width(),
                       first.height());
    if (idealSizes.size() > 1) {
        const QSizeF second = idealSizes.at(1);
        // In bounds from 0 to 156, the example above puts the first at 48 to 108 and the second at
        // 116 to 156.
        const double leading = centre.x() + first.width() * 0.5 + spacing;
        frames[1] = QRectF(leading, centre.y() - second.height() * 0.5, second.width(), second.height());
    }
    return frames;
}
