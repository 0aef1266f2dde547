#pragma once

#include <QQuickItem>

// A layout item lays out again, at its next polish, whenever a child comes
// or goes or changes its implicit size or its visibility. Called from the
// layout's itemChange with what it was given.
inline void polishOnChildChanges(QQuickItem& layout, QQuickItem::ItemChange change,
                                 const QQuickItem::ItemChangeData& value) {
    if (change == QQuickItem::ItemChildAddedChange && value.item) {
        QQuickItem* child = value.item;
        QObject::connect(child, &QQuickItem::implicitWidthChanged, &layout, &QQuickItem::polish);
        QObject::connect(child, &QQuickItem::implicitHeightChanged, &layout, &QQuickItem::polish);
        QObject::connect(child, &QQuickItem::visibleChanged, &layout, &QQuickItem::polish);
        layout.polish();
    } else if (change == QQuickItem::ItemChildRemovedChange && value.item) {
        QObject::disconnect(value.item, nullptr, &layout, nullptr);
        layout.polish();
    }
}
