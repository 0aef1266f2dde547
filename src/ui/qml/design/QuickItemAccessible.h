#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QList>
#include <QString>
#include <QVariantList>

#include <mutex>

class QQuickItem;

// The common part of the accessible interfaces our own Qt Quick items bring
// where `Accessible` cannot say enough (named actions, in Qt 6.4): the
// item's window, its parent as Qt Quick lifts it, where it stands on the
// screen and its visibility and focus. GUI thread.
class QuickItemAccessible : public QAccessibleObject {
public:
    explicit QuickItemAccessible(QQuickItem* item);

    QQuickItem* quickItem() const;

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void setText(QAccessible::Text, const QString&) override {}
};

// Qt Quick lists an item among its parent's accessible children only when
// the item is marked accessible, which its `Accessible` attached object does
// when it is made; there is no public call for it in Qt 6.4.
void markQuickItemAccessible(QQuickItem* item);

// The item's `Accessible` attached object, made when it has none (which
// marks the item accessible).
QObject* quickItemAccessibleAttached(QQuickItem* item);
// The one it has, without making one; null when it has none. The attached
// object asks for the item's accessible while it is being made (it
// announces the item), before Qt Quick hands it out: then it is found as the
// item's newest child of its type (a control may have made an earlier one
// while it was constructed, which Qt Quick never hands out).
QObject* existingQuickItemAccessibleAttached(QQuickItem* item);

// One named action an item offers the screen reader, by the id the item's
// view knows it by.
struct QuickItemAccessibleAction {
    QString id;
    QString name;
    bool operator==(const QuickItemAccessibleAction&) const = default;
};

// The actions a view gives as a list of {id, name}; entries without an id
// are left out.
QList<QuickItemAccessibleAction> quickItemAccessibleActions(const QVariantList& actions);

// Tells a running screen reader of a change of the item once the item is
// complete (its own isComponentComplete, which Qt keeps protected);
// nothing while none runs.
void notifyQuickItemAccessibility(QQuickItem* item, bool isComplete, QAccessible::Event event);

// Makes Qt ask `Interface` (constructed from the item) for the accessible
// interface of every `Item`; installed once however many items are made.
template <typename Item, typename Interface>
void installQuickItemAccessibleFactory() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* item = qobject_cast<Item*>(object))
                return new Interface(item);
            return nullptr;
        });
    });
}
