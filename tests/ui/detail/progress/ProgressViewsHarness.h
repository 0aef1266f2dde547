#pragma once

#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

// What the views' tests share: a view of one of the page's small views, and
// the screen reader's tree of its window.
struct ProgressViewHarness : QuickViewHarness {
    ~ProgressViewHarness() { view.reset(); }
    // Every element the screen reader finds in the window, depth first.
    QList<QAccessibleInterface*> spokenElements() const {
        QList<QAccessibleInterface*> found;
        const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* interface) {
            if (!interface)
                return;
            found.append(interface);
            for (int i = 0; i < interface->childCount(); ++i)
                walk(interface->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(view.get()));
        return found;
    }
    // Whether the screen reader reaches the item or anything inside it.
    bool readsAnythingOf(const QQuickItem* item) const {
        for (QAccessibleInterface* element : spokenElements()) {
            for (const QObject* object = element->object(); object; object = object->parent()) {
                if (object == item)
                    return true;
            }
        }
        return false;
    }
    // An object of that name inside `under`, found through the item tree: a
    // ring's shapes are made by a repeater, whose rows have no object parent.
    template <typename T = QObject>
    static T* partOf(const QQuickItem* under, const QString& name) {
        QList<const QQuickItem*> pending{under};
        while (!pending.isEmpty()) {
            const QQuickItem* next = pending.takeFirst();
            if (T* found = next->findChild<T*>(name, Qt::FindDirectChildrenOnly))
                return found;
            for (const QQuickItem* child : next->childItems())
                pending.append(child);
        }
        return nullptr;
    }
    QPoint centreOf(const QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
};
