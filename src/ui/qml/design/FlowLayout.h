#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Lays its visible children out left to right, wrapping onto further lines
// at its width (see arrangeFlow). A child wider than the line is narrowed to
// it and keeps the height it needs at that width. Its implicit size is its
// ideal size: the width of all children on one line, and the height of the
// lines at its current width (or on one line while no width is set). GUI
// thread.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    void relayoutLater();

    double m_spacing = 0;
    bool m_arranging = false;
};
