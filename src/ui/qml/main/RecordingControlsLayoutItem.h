#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The row of recording controls as a Qt Quick item: its first child at the
// exact horizontal centre, its second after `spacing`, children at their
// implicit sizes. Its implicit size is the row's size for no proposal; the
// width and height it is given are the bounds it places in. Only visible
// children count; a third is left where it is.
class RecordingControlsLayoutItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CenterAnchoredRecordingControlsLayout)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit RecordingControlsLayoutItem(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem*> laidOutChildren() const;

    qreal m_spacing = 0;
};
