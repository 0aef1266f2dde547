#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

// The first item under root (root included), breadth first, that accept
// takes; null when none does.
template <typename Accept>
QQuickItem* firstItemWhere(QQuickItem* root, Accept accept) {
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (accept(next))
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

// The first visible item of that name under root, rows of lists included.
inline QQuickItem* visibleItemNamed(QQuickItem* root, const QString& name) {
    return firstItemWhere(root, [&name](QQuickItem* item) { return item->objectName() == name && item->isVisible(); });
}
