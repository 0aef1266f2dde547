#include "TabOrderByPosition.h"

#include <QMetaObject>

#include <algorithm>

TabOrderByPosition::TabOrderByPosition(QObject* parent) : QObject(parent) {}

void TabOrderByPosition::setTarget(QQuickItem* target) {
    if (m_target == target)
        return;
    if (m_target) {
        disconnect(m_target, nullptr, this, nullptr);
        for (QQuickItem* child : m_target->childItems())
            disconnect(child, nullptr, this, nullptr);
    }
    m_target = target;
    if (m_target)
        connect(m_target, &QQuickItem::childrenChanged, this, &TabOrderByPosition::watchChildren);
    watchChildren();
    Q_EMIT targetChanged();
}

void TabOrderByPosition::watchChildren() {
    if (!m_target)
        return;
    for (QQuickItem* child : m_target->childItems())
        connect(child, &QQuickItem::yChanged, this, &TabOrderByPosition::restackLater, Qt::UniqueConnection);
    restackLater();
}

// A turn later, so that a view that makes or moves many rows at once is
// sorted once, after it has placed them.
void TabOrderByPosition::restackLater() {
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &TabOrderByPosition::restack, Qt::QueuedConnection);
}

void TabOrderByPosition::restack() {
    m_pending = false;
    if (!m_target)
        return;
    QList<QQuickItem*> children = m_target->childItems();
    QList<QQuickItem*> sorted = children;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->y() < b->y(); });
    if (sorted == children)
        return;
    for (qsizetype i = 1; i < sorted.size(); ++i)
        sorted.at(i)->stackAfter(sorted.at(i - 1));
}
