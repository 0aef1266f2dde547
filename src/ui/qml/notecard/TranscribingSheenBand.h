#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The band a sheen text's top layer is seen through: black at each opacity,
// from left to right at its locations. Moving it draws nothing again; it is
// drawn only when its size or stops change. GUI thread.
class TranscribingSheenBand : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<qreal> alphas READ alphas WRITE setAlphas NOTIFY alphasChanged)
    Q_PROPERTY(QList<qreal> locations READ locations WRITE setLocations NOTIFY locationsChanged)
public:
    explicit TranscribingSheenBand(QQuickItem* parent = nullptr);

    QList<qreal> alphas() const { return m_alphas; }
    void setAlphas(const QList<qreal>& alphas);
    QList<qreal> locations() const { return m_locations; }
    void setLocations(const QList<qreal>& locations);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void alphasChanged();
    void locationsChanged();

private:
    QList<qreal> m_alphas;
    QList<qreal> m_locations;
};
