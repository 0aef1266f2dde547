#include "TabOrderByPosition.h"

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
        connect(child, &QQuickItem::yChanged, this, &TabOrderByPosition::restack, Qt::UniqueConnection);
    restack();
}

// At once, not a turn later: a row the list finishes in the background can
// arrive just before a key press. Children already in order cost one pass.
void TabOrderByPosition::restack() {
    if (!m_target)
        return;
    const QList<QQuickItem*> children = m_target->childItems();
    const auto byY = [](const QQuickItem* a, const QQuickItem* b) { return a->y() < b->y(); };
    if (std::is_sorted(children.cbegin(), children.cend(), byY))
        return;
    QList<QQuickItem*> sorted = children;
    std::stable_sort(sorted.begin(), sorted.end(), byY);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        sorted.at(i)->stackAfter(sorted.at(i - 1));
}
