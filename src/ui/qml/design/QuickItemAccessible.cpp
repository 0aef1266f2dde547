/*
 * Gives the screen reader the window, parent, place and state of a Qt Quick item, and reaches the
 * item's private `Accessible` attached object for other code. Both attached-object lookups share
 * accessibleAttached and differ in whether it may create one. The interface's methods read the
 * item afresh at each call and answer with an empty or null value once it is gone.
 */
#include "QuickItemAccessible.h"

#include <QMetaType>
#include <QVariantMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QQuickItem* QuickItemAccessible::quickItem() const {
    // The constructor takes nothing but a QQuickItem, so the cast holds; object() is null after
    // the item is destroyed.
    return static_cast<QQuickItem*>(object());
}

QWindow* QuickItemAccessible::window() const {
    return quickItem() ? quickItem()->window() : nullptr;
}

QAccessibleInterface* QuickItemAccessible::parent() const {
    QQuickItem* item = quickItem();
    if (!item)
        return nullptr;
    // Ancestors without an accessible are passed over, so the parent is the nearest one that has
    // one. The window's content item stands for the window itself.
    for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (QQuickWindow* window = above->window(); window && above == window->contentItem())
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(above))
            return accessible;
    }
    return item->window() ? QAccessible::queryAccessibleInterface(item->window()) : nullptr;
}

QRect QuickItemAccessible::rect() const {
    QQuickItem* item = quickItem();
    if (!item || !item->window())
        return {};
    const QRectF scene = item->mapRectToScene(item->boundingRect());
    // Position and size are rounded separately. A scene rectangle at (10.4, 20.6) sized 99.5 by
    // 30.2, in a window at (100, 50), gives (110, 71) and 100 by 30.
    const QPoint origin = item->window()->mapToGlobal(scene.topLeft().toPoint());
    return {origin, scene.size().toSize()};
}

QAccessible::State QuickItemAccessible::state() const {
    QAccessible::State state;
    QQuickItem* item = quickItem();
    if (!item)
        return state;
    state.invisible = !item->isVisible();
    // Set only for an item without a window; one scrolled out of view is not reported here.
    state.offscreen = !item->window();
    state.focusable = item->activeFocusOnTab();
    state.focused = item->hasActiveFocus();
    return state;
}

void markQuickItemAccessible(QQuickItem* item) {
    quickItemAccessibleAttached(item);
}

namespace {

QObject* accessibleAttached(QQuickItem* item, bool create) {
    // The type is private, so it is looked up by its registered name; while that name is unknown
    // the result is null.
    const QMetaType attached = QMetaType::fromName("QQuickAccessibleAttached*");
    const QMetaObject* type = attached.metaObject();
    return type ? qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, type), create) : nullptr;
}

} // namespace

QObject* quickItemAccessibleAttached(QQuickItem* item) {
    return accessibleAttached(item, true);
}

QObject* existingQuickItemAccessibleAttached(QQuickItem* item) {
    if (QObject* attached = accessibleAttached(item, false))
        return attached;
    // The one being made is the newest child: an earlier one a control made
    // while it was constructed, before QML took it over, is not the item's.
    const QObjectList& children = item->children();
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if ((*child)->inherits("QQuickAccessibleAttached"))
            return *child;
    return nullptr;
}

QList<QuickItemAccessibleAction> quickItemAccessibleActions(const QVariantList& actions) {
    QList<QuickItemAccessibleAction> entries;
    for (const QVariant& entry : actions) {
        const QVariantMap action = entry.toMap();
        const QString id = action.value(QStringLiteral("id")).toString();
        // An entry that is not a map converts to an empty one and is dropped here too. A missing
        // name leaves an empty name, and order and duplicates are kept: {id: "a"}, {name: "B"},
        // {id: "a"} gives two entries, both "a".
        if (!id.isEmpty())
            entries.append({id, action.value(QStringLiteral("name")).toString()});
    }
    return entries;
}

void notifyQuickItemAccessibility(QQuickItem* item, bool isComplete, QAccessible::Event event) {
    if (!isComplete || !QAccessible::isActive())
        return;
    QAccessibleEvent change(item, event);
    QAccessible::updateAccessibility(&change);
}
