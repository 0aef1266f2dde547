/*
 * Presents a card to the screen reader through an accessible interface that keeps no copy of the
 * card's state. Queries go to the item, which answers from its source when that is a
 * CardAccessibilitySource and mostly from its own properties otherwise. Requests travel the other
 * way: an action arrives by name, is matched to an id and leaves the item as a signal. Setters
 * that change something store it, emit their signal and then hand the accessibility event to a
 * shared helper, together with whether the item is complete.
 */
#include "ui/qml/notecard/NoteCardAccessibleItem.h"

#include "ui/notecard/CardAccessibilitySource.h"
#include "ui/qml/design/QuickItemAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaType>
#include <QQuickWindow>
#include <QtQml/qqml.h>


using namespace Qt::Literals::StringLiterals;

namespace {

// The items below `item` that the screen reader reaches: the accessible
// ones, or, for an item with no accessible of its own, its children in turn
// (as Qt Quick lifts them).
void collectAccessibleChildren(QQuickItem* item, QList<QAccessibleInterface*>& found) {
    // An item that has an interface ends the descent: what lies below it is for that interface to
    // report. Only items without one are walked through.
    for (QQuickItem* child : item->childItems()) {
        // A hidden child is skipped with everything below it.
        if (!child->isVisible())
            continue;
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child))
            found.append(accessible);
        else
            collectAccessibleChildren(child, found);
    }
}

// Answers are worked out on each call, so they follow the item without being told of changes. The
// interface can outlive its item, which is why item() is checked for null before use.
class NoteCardAccessibleInterface final : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    explicit NoteCardAccessibleInterface(NoteCardAccessibleItem* item) : QuickItemAccessible(item) {}

    NoteCardAccessibleItem* item() const { return static_cast<NoteCardAccessibleItem*>(object()); }

    // Walks the item tree on every call, so an index holds only as long as the items below stay as
    // they are. The list is empty while the item is no container, and that is what hides the
    // children from childCount, child, indexOfChild and childAt alike.
    QList<QAccessibleInterface*> children() const {
        QList<QAccessibleInterface*> found;
        if (item() && item()->currentlyContainer())
            collectAccessibleChildren(item(), found);
        return found;
    }
    int childCount() const override { return static_cast<int>(children().size()); }
    // An index out of range, negative ones included, gives null.
    QAccessibleInterface* child(int index) const override { return children().value(index); }
    // Gives -1 for an interface that is not among the children. The cast only fits the list's
    // element type; the pointer is compared, not used.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    // Where children overlap, the first in list order is taken. A point outside them all gives
    // null.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* child : children()) {
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (!item())
            return {};
        switch (kind) {
        case QAccessible::Name:
            return item()->currentLabel();
        // On this desktop a list item's value is read as its description.
        case QAccessible::Description:
            return item()->currentValue();
        default:
            return {};
        }
    }
    // The container state can come from the source, while the button flag is read from the item's
    // own property even when there is a source. An item that is both answers as a list item.
    QAccessible::Role role() const override {
        return item() && item()->isButton() && !item()->currentlyContainer() ? QAccessible::Button
                                                                              : QAccessible::ListItem;
    }
    // The action interface is a second base class, so the pointer has to be converted to that base
    // before it becomes a void pointer; returning plain `this` would give the caller a wrong
    // address.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // The card's list reversed, so its last entry (deletion) comes first,
    // then the press that opens the card.
    QStringList actionNames() const override {
        QStringList names;
        if (!item())
            return names;
        const QList<NoteCardAccessibleItem::Action> actions = item()->actionEntries();
        for (auto action = actions.crbegin(); action != actions.crend(); ++action)
            names.append(action->name);
        names.append(pressAction());
        return names;
    }
    // Only the press has a text of Qt's own. A card action's name serves as its shown name and,
    // below, as its description.
    QString localizedActionName(const QString& name) const override {
        return name == pressAction() ? QAccessibleActionInterface::localizedActionName(name) : name;
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == pressAction() ? QAccessibleActionInterface::localizedActionDescription(name) : name;
    }
    // Takes the names that actionNames() gave out. The press is tested first, so it wins over a
    // card action of the same name; an unknown name does nothing.
    void doAction(const QString& name) override {
        if (!item())
            return;
        if (name == pressAction()) {
            item()->triggerDefaultAction();
            return;
        }
        const QList<NoteCardAccessibleItem::Action> actions = item()->actionEntries();
        // Goes backwards like actionNames(), so of two actions with one name the one listed first
        // to the reader runs. With ids a and b both named Copy, in that order, b runs.
        for (auto action = actions.crbegin(); action != actions.crend(); ++action) {
            if (action->name == name) {
                item()->triggerAction(action->id);
                return;
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

} // namespace

NoteCardAccessibleItem::NoteCardAccessibleItem(QQuickItem* parent) : QQuickItem(parent) {
    // Done in the constructor so that the factory is in place before this item can be asked for
    // its interface.
    installQuickItemAccessibleFactory<NoteCardAccessibleItem, NoteCardAccessibleInterface>();
}

void NoteCardAccessibleItem::componentComplete() {
    // The base call comes first because it makes isComponentComplete() true, the flag every
    // notification here passes on.
    QQuickItem::componentComplete();
    markQuickItemAccessible(this);
}

void NoteCardAccessibleItem::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::NameChanged);
}

void NoteCardAccessibleItem::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::DescriptionChanged);
}

void NoteCardAccessibleItem::setActions(const QVariantList& actions) {
    const QList<Action> entries = quickItemAccessibleActions(actions);
    // Stored before the comparison, so actions() returns the list last set even when its entries
    // turn out equal and no signal follows.
    m_actionList = actions;
    if (entries == m_actions)
        return;
    m_actions = entries;
    Q_EMIT actionsChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::ActionChanged);
}

void NoteCardAccessibleItem::setContainer(bool container) {
    if (container == m_container)
        return;
    m_container = container;
    Q_EMIT containerChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::ObjectReorder);
}

void NoteCardAccessibleItem::setButton(bool button) {
    if (button == m_button)
        return;
    m_button = button;
    Q_EMIT buttonChanged();
    // The button flag and the container flag both decide the role, and a change of either is
    // reported as the same event.
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::ObjectReorder);
}

void NoteCardAccessibleItem::setSource(QObject* source) {
    if (source == m_source)
        return;
    // Held by a QPointer: once the source is destroyed it reads as null and the item answers from
    // its own properties again, without a signal.
    m_source = source;
    Q_EMIT sourceChanged();
    sourceUpdated();
}

namespace {

// Null for an object of another type too, so such a source counts as none.
CardAccessibilitySource* sourceOf(QObject* object) {
    return object ? qobject_cast<CardAccessibilitySource*>(object) : nullptr;
}

} // namespace

QString NoteCardAccessibleItem::currentLabel() const {
    if (CardAccessibilitySource* source = sourceOf(m_source))
        return source->accessibleLabel();
    return m_label;
}

QString NoteCardAccessibleItem::currentValue() const {
    if (CardAccessibilitySource* source = sourceOf(m_source))
        return source->accessibleValue();
    return m_value;
}

// Keeps the source's order; the reversal for the reader is left to the interface.
QList<NoteCardAccessibleItem::Action> NoteCardAccessibleItem::actionEntries() const {
    CardAccessibilitySource* source = sourceOf(m_source);
    if (!source)
        return m_actions;
    QList<Action> actions;
    for (const CardAccessibilitySource::Action& action : source->accessibleActions())
        actions.append({action.id, action.name});
    return actions;
}

bool NoteCardAccessibleItem::currentlyContainer() const {
    if (CardAccessibilitySource* source = sourceOf(m_source))
        return source->accessibleIsContainer();
    return m_container;
}

// Sends all three events without comparing, since the item keeps no copy of the source's earlier
// answers to compare with.
void NoteCardAccessibleItem::sourceUpdated() {
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::NameChanged);
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::DescriptionChanged);
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::ObjectReorder);
}

// With a source the id is passed on without a look at the item's own actions, and the signal
// follows once the source has acted. Without one, only an id found in the item's list is
// signalled.
void NoteCardAccessibleItem::triggerAction(const QString& id) {
    if (CardAccessibilitySource* source = sourceOf(m_source)) {
        source->performAccessibleAction(id);
        Q_EMIT actionTriggered(id);
        return;
    }
    for (const Action& action : std::as_const(m_actions)) {
        if (action.id == id) {
            Q_EMIT actionTriggered(id);
            return;
        }
    }
}

// The press leaves as a signal only; a source, if there is one, is not called.
void NoteCardAccessibleItem::triggerDefaultAction() {
    Q_EMIT defaultActionTriggered();
}
