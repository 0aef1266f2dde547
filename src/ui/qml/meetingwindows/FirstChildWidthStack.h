#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A vertical stack whose first child sets the width: the first child at its
// implicit size, centred at the top; every later child as wide as the stack,
// at the height it asks for at that width, so a notice below a window's main
// row wraps to the row. With `maxOtherWidth` at 0 or more, later children may
// widen the stack up to that width; below 0 they never do. Only visible
// children count. Laid out when polished; a window that is fitted to it
// before its first frame calls ensurePolished() first.
class FirstChildWidthStack : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal maxOtherWidth READ maxOtherWidth WRITE setMaxOtherWidth NOTIFY maxOtherWidthChanged)

public:
    explicit FirstChildWidthStack(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    qreal maxOtherWidth() const { return m_maxOtherWidth; }
    void setMaxOtherWidth(qreal width);

Q_SIGNALS:
    void spacingChanged();
    void maxOtherWidthChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void updatePolish() override;

private:
    void layOutOnce();

    qreal m_spacing = 0;
    qreal m_maxOtherWidth = -1;
    bool m_polishing = false;
};
