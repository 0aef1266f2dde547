#include "ui/qml/design/FlowLayout.h"

#include "ui/design/FlowArrangement.h"

#include <optional>
#include <vector>

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(double spacing) {
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    relayoutLater();
}

void FlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    for (QQuickItem* child : childItems())
        watch(child);
    relayoutLater();
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        relayoutLater();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        watch(value.item);
        relayoutLater();
    } else if (change == ItemChildRemovedChange) {
        disconnect(value.item, nullptr, this, nullptr);
        relayoutLater();
    }
}

void FlowLayout::watch(QQuickItem* child) {
    // Unique connections: a child seen at completion and again as added is
    // watched once.
    connect(child, &QQuickItem::implicitWidthChanged, this, &FlowLayout::relayoutLater, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &FlowLayout::relayoutLater, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &FlowLayout::relayoutLater, Qt::UniqueConnection);
}

void FlowLayout::relayoutLater() {
    // Narrowing a child to measure it changes its size; that is this
    // layout's own doing and no reason to lay out again.
    if (m_arranging || !isComponentComplete())
        return;
    polish();
}

void FlowLayout::updatePolish() {
    m_arranging = true;
    std::vector<QQuickItem*> children;
    std::vector<FlowItem> items;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible())
            continue;
        children.push_back(child);
        items.push_back({QSizeF(child->implicitWidth(), child->implicitHeight()), [child](double width) {
                             child->setWidth(width);
                             return child->implicitHeight();
                         }});
    }
    // Without a width of its own the layout is as wide as its ideal size,
    // which puts every child on one line.
    const std::optional<double> proposal = widthValid() ? std::optional<double>(width()) : std::nullopt;
    const FlowArrangement arrangement = arrangeFlow(proposal, m_spacing, items);
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->setPosition(arrangement.positions[i]);
        children[i]->setSize(arrangement.sizes[i]);
    }
    const FlowArrangement ideal = proposal ? arrangeFlow(std::nullopt, m_spacing, items) : arrangement;
    setImplicitSize(ideal.size.width(), arrangement.size.height());
    m_arranging = false;
}
