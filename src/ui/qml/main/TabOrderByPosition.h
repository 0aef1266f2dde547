#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps the children of `target` stacked top to bottom by their y. Tab walks
// an item's children in stacking order, and a list view appends every
// delegate it makes after those it has, wherever the row lies: a row built
// above the others, or moved, would otherwise take its Tab turn last. Its
// children do not overlap, so their painting does not change. GUI thread.
class TabOrderByPosition : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit TabOrderByPosition(QObject* parent = nullptr);

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);

Q_SIGNALS:
    void targetChanged();

private:
    void watchChildren();
    void restack();

    QPointer<QQuickItem> m_target;
};
