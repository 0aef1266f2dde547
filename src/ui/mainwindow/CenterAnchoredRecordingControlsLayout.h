#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The row of recording controls: the first subview (the record button) sits
// at the exact horizontal centre, the second follows it after `spacing`, and
// the row reserves the same reach on the left so that the first stays
// centred whatever the second is. Sizes are the subviews' ideal sizes, in
// order; only the first two take part. Pure; any thread.
struct CenterAnchoredRecordingControlsLayout {
    double spacing = 0;

    // The size for a proposal whose dimensions may each be unspecified.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, std::optional<double> proposedHeight,
                        const QList<QSizeF>& idealSizes) const;
    // The frame of each subview in the bounds, in order; none for a subview
    // that is not placed (the third and later).
    QList<std::optional<QRectF>> placeSubviews(const QRectF& bounds, const QList<QSizeF>& idealSizes) const;
};
