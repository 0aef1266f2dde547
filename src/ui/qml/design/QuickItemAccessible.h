#pragma once

#include <QAccessibleObject>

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
