/*
 * Gives an item its own accessible interface: a childless paragraph named by the label, with the
 * item's entries as named actions. The constructor installs the factory that pairs the two
 * classes, and componentComplete marks the item. From then on the setters report changes outward,
 * and a requested action comes back by name through doAction and leaves as actionTriggered with
 * its id.
 */
#include "ui/qml/detail/TranscriptBodyAccessibleItem.h"

#include "ui/qml/design/QuickItemAccessible.h"

#include <QAccessible>

namespace {

// Holds no copy of the label or actions: each query reads them from the item. item() is checked
// for null because the interface can outlive the object it describes.
class TranscriptBodyAccessibleInterface final : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    explicit TranscriptBodyAccessibleInterface(TranscriptBodyAccessibleItem* item) : QuickItemAccessible(item) {}

    TranscriptBodyAccessibleItem* item() const { return static_cast<TranscriptBodyAccessibleItem*>(object()); }

    // The element is a leaf, so items nested inside it are not offered as children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        return item() && kind == QAccessible::Name ? item()->label() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Paragraph; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Without this answer a client finds no actions. The cast matters because the class has
        // two bases: the void pointer must hold the address of the action base, not of the whole
        // object.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (item()) {
            for (const TranscriptBodyAccessibleItem::Action& action : item()->actionEntries())
                names.append(action.name);
        }
        return names;
    }
    QString localizedActionName(const QString& name) const override { return name; }
    QString localizedActionDescription(const QString& name) const override { return name; }
    void doAction(const QString& name) override {
        if (item())
            item()->triggerNamedAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

} // namespace

TranscriptBodyAccessibleItem::TranscriptBodyAccessibleItem(QQuickItem* parent) : QQuickItem(parent) {
    installQuickItemAccessibleFactory<TranscriptBodyAccessibleItem, TranscriptBodyAccessibleInterface>();
}

void TranscriptBodyAccessibleItem::componentComplete() {
    QQuickItem::componentComplete();
    markQuickItemAccessible(this);
}

void TranscriptBodyAccessibleItem::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::NameChanged);
}

void TranscriptBodyAccessibleItem::setActions(const QVariantList& actions) {
    const QList<Action> entries = quickItemAccessibleActions(actions);
    // Stored even when the parsed entries are equal, so the getter returns the list last set. The
    // signal and the accessibility notice follow the parsed entries alone.
    m_actionList = actions;
    if (entries == m_actions)
        return;
    m_actions = entries;
    Q_EMIT actionsChanged();
    notifyQuickItemAccessibility(this, isComponentComplete(), QAccessible::ActionChanged);
}

void TranscriptBodyAccessibleItem::triggerNamedAction(const QString& name) {
    for (const Action& action : std::as_const(m_actions)) {
        // The first match wins: with two entries both named "Copy", only the id of the earlier one
        // is emitted. A name that matches no entry does nothing.
        if (action.name == name) {
            Q_EMIT actionTriggered(action.id);
            return;
        }
    }
}
