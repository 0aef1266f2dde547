/*
 * Lays out the visible children by handing their implicit sizes to a separate layout calculation
 * and applying the frames it returns. Changes to the spacing, the item's size or its children only
 * ask for a polish, so several changes before a frame lead to one pass of updatePolish().
 */
#include "RecordingControlsLayoutItem.h"

#include "ui/mainwindow/CenterAnchoredRecordingControlsLayout.h"
#include "ui/qml/design/PolishOnChildChanges.h"

#include <optional>

RecordingControlsLayoutItem::RecordingControlsLayoutItem(QQuickItem* parent) : QQuickItem(parent) {}

void RecordingControlsLayoutItem::setSpacing(qreal spacing) {
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

void RecordingControlsLayoutItem::itemChange(ItemChange change, const ItemChangeData& value) {
    polishOnChildChanges(*this, change, value);
    QQuickItem::itemChange(change, value);
}

void RecordingControlsLayoutItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone needs no new layout, since children are placed in the item's own coordinates.
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

QList<QQuickItem*> RecordingControlsLayoutItem::laidOutChildren() const {
    QList<QQuickItem*> children;
    for (QQuickItem* child : childItems()) {
        if (child->isVisible())
            children.append(child);
    }
    return children;
}

void RecordingControlsLayoutItem::updatePolish() {
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> idealSizes;
    idealSizes.reserve(children.size());
    for (const QQuickItem* child : children)
        idealSizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));
    const CenterAnchoredRecordingControlsLayout layout{m_spacing};
    const QSizeF ideal = layout.sizeThatFits(std::nullopt, std::nullopt, idealSizes);
    // Set before width() and height() are read below: without an explicit size they follow the
    // implicit one, so the children are placed in the new bounds.
    setImplicitSize(ideal.width(), ideal.height());

    const QList<std::optional<QRectF>> frames = layout.placeSubviews(QRectF(0, 0, width(), height()), idealSizes);
    for (qsizetype i = 0; i < children.size(); ++i) {
        // Frames match children by index; a child without a frame keeps its position and size.
        if (!frames.at(i))
            continue;
        children.at(i)->setPosition(frames.at(i)->topLeft());
        children.at(i)->setSize(frames.at(i)->size());
    }
}
