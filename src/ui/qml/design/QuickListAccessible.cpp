#include "QuickListAccessible.h"

#include "QuickItemAccessible.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QQuickItem>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt's list and `Accessible` attached types are private: what is needed of
// them is read through their properties and methods by name.
QQuickItem* itemProperty(const QObject* object, const char* name) {
    return object->property(name).value<QQuickItem*>();
}

// What the screen reader gets for an item: its own accessible, or those of
// the parts below it when the item is not marked accessible or is ignored
// (as Qt does for any item's children).
void appendAccessibles(QQuickItem* item, QList<QAccessibleInterface*>& found) {
    if (!item)
        return;
    const QObject* attached = existingQuickItemAccessibleAttached(item);
    if (!attached || !attached->property("ignored").toBool()) {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) {
            found.append(accessible);
            return;
        }
    }
    for (QQuickItem* child : item->childItems())
        appendAccessibles(child, found);
}

class QuickListAccessibleInterface final : public QuickItemAccessible {
public:
    explicit QuickListAccessibleInterface(QQuickItem* list) : QuickItemAccessible(list) {
        const QMetaObject* type = list->metaObject();
        m_itemAtIndex = type->method(type->indexOfMethod("itemAtIndex(int)"));
    }

    QAccessible::Role role() const override {
        const QObject* attached = quickItem() ? existingQuickItemAccessibleAttached(quickItem()) : nullptr;
        const int role = attached ? attached->property("role").toInt() : 0;
        return role != 0 ? static_cast<QAccessible::Role>(role) : QAccessible::List;
    }
    QString text(QAccessible::Text kind) const override {
        const QObject* attached = quickItem() ? existingQuickItemAccessibleAttached(quickItem()) : nullptr;
        if (!attached)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return attached->property("name").toString();
        case QAccessible::Description:
            return attached->property("description").toString();
        default:
            return {};
        }
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> all = children();
        return index >= 0 && index < all.size() ? all.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* child : children())
            if (child->rect().contains(x, y))
                return child;
        return nullptr;
    }

private:
    // Rows the list shows, by their model row; rows in its pool are not
    // among them.
    QList<QAccessibleInterface*> children() const {
        QList<QAccessibleInterface*> found;
        QQuickItem* list = quickItem();
        if (!list)
            return found;
        appendAccessibles(itemProperty(list, "headerItem"), found);
        const int rows = list->property("count").toInt();
        for (int row = 0; row < rows && m_itemAtIndex.isValid(); ++row) {
            QQuickItem* shown = nullptr;
            m_itemAtIndex.invoke(list, Qt::DirectConnection, Q_RETURN_ARG(QQuickItem*, shown), Q_ARG(int, row));
            appendAccessibles(shown, found);
        }
        appendAccessibles(itemProperty(list, "footerItem"), found);
        const QQuickItem* content = itemProperty(list, "contentItem");
        for (QQuickItem* part : list->childItems())
            if (part != content)
                appendAccessibles(part, found);
        return found;
    }

    QMetaMethod m_itemAtIndex;
};

// Answers for the lists Qt Quick would give an accessible, the ones marked
// accessible; the rest stay out of the tree as before.
QAccessibleInterface* listWhenAsked(const QString& className, QObject* object) {
    if (className != u"QQuickListView"_s)
        return nullptr;
    auto* list = qobject_cast<QQuickItem*>(object);
    return list && existingQuickItemAccessibleAttached(list) ? new QuickListAccessibleInterface(list) : nullptr;
}

} // namespace

void installQuickListAccessible() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&listWhenAsked); });
}
