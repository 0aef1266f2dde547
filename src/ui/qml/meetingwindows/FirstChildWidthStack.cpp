#include "FirstChildWidthStack.h"

#include "ui/qml/design/PolishOnChildChanges.h"

#include <algorithm>
#include <cmath>

namespace {

QList<QQuickItem*> stackedChildren(const QQuickItem& stack) {
    QList<QQuickItem*> children;
    for (QQuickItem* child : stack.childItems()) {
        if (child->isVisible())
            children.append(child);
    }
    return children;
}

// A child's height when it is given this width.
qreal heightAtWidth(QQuickItem& child, qreal width) {
    child.setWidth(width);
    return child.implicitHeight();
}

} // namespace

FirstChildWidthStack::FirstChildWidthStack(QQuickItem* parent) : QQuickItem(parent) {}

void FirstChildWidthStack::setSpacing(qreal spacing) {
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

void FirstChildWidthStack::setMaxOtherWidth(qreal width) {
    if (m_maxOtherWidth == width)
        return;
    m_maxOtherWidth = width;
    Q_EMIT maxOtherWidthChanged();
    polish();
}

void FirstChildWidthStack::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    polishOnChildChanges(*this, change, value);
}

void FirstChildWidthStack::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void FirstChildWidthStack::componentComplete() {
    QQuickItem::componentComplete();
    polish();
}

void FirstChildWidthStack::updatePolish() {
    // A window fitted to the stack's size asks for it again from the size
    // change this layout emits; the layout under way answers that.
    if (m_polishing)
        return;
    m_polishing = true;
    // Setting a child's width changes its height (wrapping text), which asks
    // for another polish; those are taken in further passes here. The bound
    // only stops a child whose height keeps changing with its width.
    for (int pass = 0; pass < 4; ++pass) {
        const QSizeF before(implicitWidth(), implicitHeight());
        layOutOnce();
        if (QSizeF(implicitWidth(), implicitHeight()) == before && pass > 0)
            break;
    }
    m_polishing = false;
}

void FirstChildWidthStack::layOutOnce() {
    const QList<QQuickItem*> children = stackedChildren(*this);
    if (children.isEmpty()) {
        setImplicitSize(0, 0);
        return;
    }
    QQuickItem* first = children.front();
    const qreal firstWidth = first->implicitWidth();
    const qreal firstHeight = first->implicitHeight();
    qreal stackWidth = firstWidth;
    if (m_maxOtherWidth >= 0) {
        for (qsizetype i = 1; i < children.size(); ++i)
            stackWidth = std::max(stackWidth, std::min(children.at(i)->implicitWidth(), m_maxOtherWidth));
    }
    stackWidth = std::ceil(stackWidth);

    qreal stackHeight = firstHeight + m_spacing * static_cast<qreal>(children.size() - 1);
    for (qsizetype i = 1; i < children.size(); ++i)
        stackHeight += heightAtWidth(*children.at(i), stackWidth);
    setImplicitSize(stackWidth, stackHeight);

    // Placed in the bounds the stack was given, which are the implicit size
    // unless its user sized it.
    const qreal boundsWidth = width();
    qreal y = 0;
    first->setPosition(QPointF((boundsWidth - firstWidth) / 2, y));
    first->setSize(QSizeF(firstWidth, firstHeight));
    y += firstHeight + m_spacing;
    for (qsizetype i = 1; i < children.size(); ++i) {
        QQuickItem* child = children.at(i);
        const qreal height = heightAtWidth(*child, boundsWidth);
        child->setPosition(QPointF(0, y));
        child->setHeight(height);
        y += height + m_spacing;
    }
}
